#pragma once

#include <QFrame>
#include <QString>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

// The settings form's building blocks: a titled group on a card, label-and-
// value rows and captions, so every group looks alike.
namespace SettingsRows {

// A titled group; rows go into the returned card's layout.
struct Group {
    QWidget* widget;    // heading and card, to place in the form
    QVBoxLayout* rows;  // the card's rows
};
Group group(const QString& title, QWidget* parent);

// A label at the leading edge, the value (plain text) at the trailing edge.
// Returns the value label so the caller can update it.
QLabel* labelledValue(QBoxLayout* rows, const QString& label, const QString& value, const QString& valueName = {});
// Names a value that Tab reaches after its label, as the row reads on
// screen ("本机 Codex：未找到 Codex"); call again when the value changes.
void nameValue(QLabel* value, const QString& label);
// Caption font, secondary colour, wrapping.
QLabel* caption(const QString& text, QWidget* parent = nullptr);
// A thin line between a card's rows.
QFrame* separator(QWidget* parent = nullptr);

} // namespace SettingsRows
