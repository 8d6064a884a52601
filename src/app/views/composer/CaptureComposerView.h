#pragma once

#include "views/composer/InputMethodComposition.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

class AmbrelStore;
class QLabel;
class QLineEdit;
class QPushButton;

// The full layout's field: grows from one to five lines. Return submits,
// Shift+Return breaks the line, and nothing submits while an input method
// is still composing.
class CaptureComposerTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CaptureComposerTextEdit(QWidget* parent = nullptr);
    bool isComposing() const { return m_composition.isComposing(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The hint shown while the field is empty: on one line, cut with "…"
    // where the field is too narrow, the whole of it in the tool tip.
    void setPlaceholder(const QString& text);

signals:
    void submitRequested();
    void commandSubmitRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int heightForLines(int lines) const;
    void fitPlaceholder();
    InputMethodComposition m_composition;
    QString m_placeholder;
};

// The quick-capture input. It keeps no text of its own: it edits the store's
// composer text, so both windows show the same text.
class CaptureComposerView final : public QWidget {
    Q_OBJECT
public:
    explicit CaptureComposerView(AmbrelStore& store, bool compact = false, QWidget* parent = nullptr);

    bool isCompact() const { return m_compact; }
    void setReduceTransparency(bool reduce);
    bool reduceTransparency() const { return m_reduceTransparency; }

    // The field: a CaptureComposerTextEdit (full) or a QLineEdit (compact).
    QWidget* field() const;
    QPushButton* submitButton() const { return m_button; }
    // Full layout only; null in the compact one.
    QLabel* statusLabel() const { return m_status; }
    QLabel* counterLabel() const { return m_counter; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void fitStatus();
    void sayUnheardStatus();
    void submit();
    void submitIfAllowed();

    QPointer<AmbrelStore> m_store;
    bool m_compact;
    bool m_reduceTransparency;
    CaptureComposerTextEdit* m_text = nullptr;
    QLineEdit* m_line = nullptr;
    QPushButton* m_button = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_counter = nullptr;
    // The status as the presenter gives it, before it is fitted to the label.
    QString m_statusText;
    int m_statusLines = 1;
    // A status to be heard that came before the window was on screen (one
    // a start brings): said once the window is active, or it is lost.
    QString m_unheardStatus;
    QPointer<QWidget> m_awaitedWindow;
};
