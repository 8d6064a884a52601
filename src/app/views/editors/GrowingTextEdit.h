#pragma once

#include <QPlainTextEdit>

// A multi-line field that grows with its text from `minLines` to `maxLines`
// lines, then scrolls.
class GrowingTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextEdit(int minLines, int maxLines, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    int m_minLines;
    int m_maxLines;
};
