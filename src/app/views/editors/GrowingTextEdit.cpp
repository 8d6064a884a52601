#include "views/editors/GrowingTextEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QtMath>
#include <QTextBlock>

GrowingTextEdit::GrowingTextEdit(int minLines, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent), m_minLines(minLines), m_maxLines(maxLines) {
    // Tab moves on to the next field instead of typing a tab.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Wrapped lines are known only once the document is laid out at the field's width.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &GrowingTextEdit::fitHeight);
    fitHeight();
}

void GrowingTextEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void GrowingTextEdit::fitHeight() {
    int lines = 0;
    qreal laidOut = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
        laidOut += blockBoundingRect(block).height();
    }
    // Measured lines, so glyphs from a fallback font (CJK) fit as well.
    const qreal lineHeight = qMax<qreal>(QFontMetrics(font()).lineSpacing(), lines > 0 ? laidOut / lines : 0);
    const int shown = qBound(m_minLines, lines, m_maxLines);
    const int frame = 2 * frameWidth() + int(2 * document()->documentMargin()) + contentsMargins().top() +
                      contentsMargins().bottom();
    const int height = qCeil(shown * lineHeight) + frame;
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}
