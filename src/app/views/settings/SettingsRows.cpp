/*
 * Builds the widgets and layouts that settings groups are assembled from, with margins, fonts and
 * colours set in one place. A caller first makes a group, places its widget in the form, then adds
 * rows to the returned layout. Nothing is remembered between calls, so a caller that wants to
 * change a value later keeps the label it was given.
 */
#include "views/settings/SettingsRows.h"

#include "language/Localization.h"
#include "support/AccessibleRole.h"
#include "support/AmbrelSurface.h"
#include "support/AmbrelTheme.h"
#include "support/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace SettingsRows {

Group group(const QString& title, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* outer = new QVBoxLayout(widget);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(6);
    QLabel* heading = PlainText::label(title, widget);
    heading->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::headline));
    heading->setObjectName(QStringLiteral("groupHeading"));
    outer->addWidget(heading);
    // Created without a parent because it is handed to the surface on the card; the returned rows
    // layout belongs to this inner widget, not to the outer one.
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(8);
    outer->addWidget(new AmbrelSurface(content, widget));
    return {widget, rows};
}

// The labels start without a parent. Qt gives them one when the line joins a layout that is
// already installed on a widget, as the one from group() is.
QLabel* labelledValue(QBoxLayout* rows, const QString& label, const QString& value, const QString& valueName) {
    auto* line = new QHBoxLayout;
    line->addWidget(PlainText::label(label), 0, Qt::AlignTop);
    QLabel* valueLabel = PlainText::label(value);
    valueLabel->setObjectName(valueName);
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valueLabel->setWordWrap(true);
    // The palette is copied, changed in one role and set back, which leaves its other colours as
    // they were.
    QPalette palette = valueLabel->palette();
    palette.setColor(QPalette::WindowText, AmbrelTheme::color(AmbrelTheme::Color::secondaryText));
    valueLabel->setPalette(palette);
    // The value takes the rest of the row, so it wraps only when it must.
    line->addWidget(valueLabel, 1);
    rows->addLayout(line);
    return valueLabel;
}

void nameValue(QLabel* value, const QString& label) {
    // The name is built from the text at this moment and does not follow later changes to the
    // label.
    AccessibleRole::setName(value, L(QStringLiteral("%@：%@"), {label, value->text()}));
}

QLabel* caption(const QString& text, QWidget* parent) {
    QLabel* label = PlainText::label(text, parent);
    label->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AmbrelTheme::color(AmbrelTheme::Color::secondaryText));
    label->setPalette(palette);
    return label;
}

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    // A plain horizontal-line frame is drawn in the WindowText colour, so that role carries the
    // separator colour.
    palette.setColor(QPalette::WindowText, AmbrelTheme::color(AmbrelTheme::Color::separator));
    line->setPalette(palette);
    return line;
}

} // namespace SettingsRows
