#include "views/editors/GrowingTextEdit.h"

#include <QFontMetrics>
#include <QTextBlock>

GrowingTextEdit::GrowingTextEdit(int minLines, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent), m_minLines(minLines), m_maxLines(maxLines) {
    // Tab moves on to the next field instead of typing a tab.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &GrowingTextEdit::fitHeight);
    connect(this, &QPlainTextEdit::textChanged, this, &GrowingTextEdit::fitHeight);
    fitHeight();
}

void GrowingTextEdit::fitHeight() {
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = qBound(m_minLines, lines, m_maxLines);
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    const int frame = 2 * frameWidth() + int(2 * document()->documentMargin()) + contentsMargins().top() +
                      contentsMargins().bottom();
    setFixedHeight(lines * lineHeight + frame);
}
