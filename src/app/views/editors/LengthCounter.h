#pragma once

#include <QLabel>

// "37 / 120" under a length-limited field: the text as typed, counted in
// user-perceived characters, red once over the limit. The same in both
// languages, so it is not translated.
class LengthCounter final : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool overLimit READ isOverLimit)
public:
    explicit LengthCounter(int limit, QWidget* parent = nullptr);

    void setCountedText(const QString& text);
    // The field counted; a screen reader hears the counter as the field's,
    // not as one of the dialog's texts.
    void setField(QWidget* field);
    bool isOverLimit() const { return m_overLimit; }

    static QString counterText(qsizetype length, int limit);

private:
    void applyColor();

    int m_limit;
    bool m_overLimit = false;
};
