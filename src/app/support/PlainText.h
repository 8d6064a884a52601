#pragma once

#include <QLabel>
#include <QString>

// Texts from records, agents and models are data: Qt would render them as
// HTML (and fetch local files named in them) if they reached a rich-text
// surface, so labels are forced to plain text and tool tips are escaped.
namespace PlainText {

QLabel* label(const QString& text, QWidget* parent = nullptr);
// Sets a label's text as plain text.
void setText(QLabel* label, const QString& text);
// A tool tip that shows `text` literally, line breaks kept.
QString toolTip(const QString& text);
// Sets `widget`'s tool tip to toolTip(text). A screen reader reads a tool tip
// as the description, markup and all, so the description is set to the plain
// text, unless the widget was given a description of its own.
void setToolTip(QWidget* widget, const QString& text);

} // namespace PlainText
