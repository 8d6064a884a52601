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

} // namespace PlainText
