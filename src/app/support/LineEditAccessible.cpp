/*
 * Answers accessibility queries about a line edit by reading the widget afresh on each call, so no
 * copy of its text, caret or selection is kept here. Offsets count from 0 in the field's text, and
 * an end offset is the place after the last character. The text queries first check the echo mode,
 * then settle special offsets, and leave word and character boundaries to Qt's default
 * implementation. Edits and selections coming from assistive tools go straight to the widget.
 */
#include "support/LineEditAccessible.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QValidator>

namespace {

// In a single line these three boundary types all mean the same piece, the whole text.
bool isWholeLine(QAccessible::TextBoundaryType type) {
    return type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary ||
           type == QAccessible::NoBoundary;
}

} // namespace

LineEditAccessible::LineEditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

QLineEdit* LineEditAccessible::edit() const { return static_cast<QLineEdit*>(widget()); }

// A password's characters are never told.
bool LineEditAccessible::shown() const { return edit()->echoMode() == QLineEdit::Normal; }

// Falls through three sources: the field's own value, then Qt's default answer, then the
// placeholder, each tried only while the result is still empty.
QString LineEditAccessible::text(QAccessible::Text t) const {
    QString result;
    if (t == QAccessible::Value) {
        // A masked field tells its length but not its content: four characters typed give four
        // asterisks. With NoEcho even the length is withheld here.
        if (shown())
            result = edit()->text();
        else if (edit()->echoMode() != QLineEdit::NoEcho)
            result = QString(edit()->text().size(), QLatin1Char('*'));
    }
    if (result.isEmpty())
        result = QAccessibleWidget::text(t);
    // The hint is what an empty field is described by; read over a field
    // that holds text it would sound like part of it.
    if (result.isEmpty() && t == QAccessible::Description && edit()->text().isEmpty())
        result = edit()->placeholderText();
    return result;
}

void LineEditAccessible::setText(QAccessible::Text t, const QString& text) {
    if (t != QAccessible::Value) {
        QAccessibleWidget::setText(t, text);
        return;
    }
    // The validator takes both by reference and may rewrite the text, so a copy is passed and that
    // copy is what the field receives. Anything short of Acceptable, Intermediate included, leaves
    // the field unchanged.
    QString value = text;
    int position = 0;
    if (const QValidator* validator = edit()->validator();
        validator && validator->validate(value, position) != QValidator::Acceptable)
        return;
    edit()->setText(value);
}

QAccessible::State LineEditAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    if (edit()->isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    if (!shown())
        state.passwordEdit = true;
    state.selectableText = true;
    return state;
}

// The casts matter because the result is a void pointer: each interface is a separate base at its
// own address, so returning plain `this` would hand the caller the wrong one.
void* LineEditAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// A line edit has at most one selection, so only index 0 exists; any other index, or no selection,
// gives the empty range 0 to 0.
void LineEditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !edit()->hasSelectedText())
        return;
    *startOffset = edit()->selectionStart();
    *endOffset = edit()->selectionEnd();
}

int LineEditAccessible::selectionCount() const { return edit()->hasSelectedText() ? 1 : 0; }

void LineEditAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void LineEditAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0)
        edit()->deselect();
}

void LineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    // QLineEdit wants a length, not an end: offsets 2 and 5 become start 2, length 3.
    if (selectionIndex == 0)
        edit()->setSelection(startOffset, endOffset - startOffset);
}

int LineEditAccessible::cursorPosition() const { return edit()->cursorPosition(); }

void LineEditAccessible::setCursorPosition(int position) { edit()->setCursorPosition(position); }

QString LineEditAccessible::text(int startOffset, int endOffset) const {
    if (!shown())
        return {};
    // A negative end means up to the end of the text: for "abcd", 1 and -1 give "bcd". A start
    // beyond the end gives an empty string.
    if (endOffset < 0)
        endOffset = characterCount();
    if (startOffset < 0 || startOffset > endOffset)
        return {};
    return edit()->text().mid(startOffset, endOffset - startOffset);
}

QString LineEditAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    // No other line comes before this one, so the offsets stay -1 and the text empty.
    if (!shown() || isWholeLine(boundaryType))
        return {};
    // Offset -2 stands for the caret and is replaced by its real position before Qt's default
    // implementation sees it.
    if (offset == -2)
        offset = cursorPosition();
    return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset, endOffset);
}

QString LineEditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    if (!shown() || isWholeLine(boundaryType))
        return {};
    if (offset == -2)
        offset = cursorPosition();
    return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset, endOffset);
}

QString LineEditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                         int* endOffset) const {
    *startOffset = *endOffset = -1;
    if (!shown())
        return {};
    if (offset == -2)
        offset = cursorPosition();
    // Offset -1 stands for the end of the text. Both special values must be resolved before the
    // range check, which would reject them as negative.
    const int count = characterCount();
    if (offset == -1)
        offset = count;
    if (offset < 0 || offset > count)
        return {};
    // One line: the caret after the last character is still on it.
    if (isWholeLine(boundaryType)) {
        *startOffset = 0;
        *endOffset = count;
        return edit()->text();
    }
    return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
}

int LineEditAccessible::characterCount() const { return int(edit()->text().size()); }

QRect LineEditAccessible::characterRect(int offset) const {
    // The displayed text is measured, not the real one, so a masked field gives the places of its
    // mask characters; with NoEcho nothing is displayed and every offset gives an empty rectangle.
    const QString text = edit()->displayText();
    if (offset < 0 || offset >= text.size())
        return {};
    // Measured from the caret, whose place Qt gives: the text may be scrolled.
    const QFontMetrics metrics(edit()->font());
    const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int from = edit()->cursorPosition();
    // With the caret at 3, offset 5 lies to the right by the width of characters 3 and 4, and
    // offset 1 to the left by the width of characters 1 and 2.
    const int x = caret.center().x() + (offset >= from ? metrics.horizontalAdvance(text.mid(from, offset - from))
                                                       : -metrics.horizontalAdvance(text.mid(offset, from - offset)));
    const QRect local(x, caret.top(), metrics.horizontalAdvance(text.at(offset)), caret.height());
    // Callers expect screen coordinates; offsetAtPoint makes the opposite conversion.
    return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
}

int LineEditAccessible::offsetAtPoint(const QPoint& point) const {
    return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
}

// The field scrolls to keep its caret visible, so moving the caret there brings the text into
// view. The end index is not used.
void LineEditAccessible::scrollToSubstring(int startIndex, int) { edit()->setCursorPosition(startIndex); }

QString LineEditAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // The field has no formatting of its own: its whole text is one run.
    const int count = characterCount();
    // An offset equal to the count is accepted, as the caret can stand there: in a text of three
    // characters, offsets 0 to 3 all report the run 0 to 3.
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = 0;
    *endOffset = count;
    return {};
}

// The end is exclusive: 1 and 3 on "abcd" leave "ad". As in the two methods below, the whole text
// is set again, which puts the caret at the end and clears the selection and undo history.
void LineEditAccessible::deleteText(int startOffset, int endOffset) {
    edit()->setText(edit()->text().remove(startOffset, endOffset - startOffset));
}

void LineEditAccessible::insertText(int offset, const QString& text) {
    edit()->setText(edit()->text().insert(offset, text));
}

void LineEditAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    edit()->setText(edit()->text().replace(startOffset, endOffset - startOffset, text));
}
