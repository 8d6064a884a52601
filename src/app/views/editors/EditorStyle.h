#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QPushButton;
class QWidget;

// The look the editor sheets share.
namespace EditorStyle {

QFont headingFont();
QFont counterFont();
QColor overLimitColor();
// A caption in the secondary colour, word-wrapped.
QLabel* hint(const QString& text, QWidget* parent = nullptr);

} // namespace EditorStyle
