/*
 * Derives fonts from the theme's text styles by small changes in size or weight, and colours
 * widgets through their palettes. Theme values are read at each call and not kept, so a widget
 * holds what it was given until the helper is called again.
 */
#include "views/components/ComponentStyle.h"

#include "views/components/SystemColor.h"

#include <QFrame>
#include <QWidget>

namespace ComponentStyle {

QFont font(AmbrelTheme::TextStyle style, QFont::Weight weight) {
    QFont result = AmbrelTheme::font(style);
    // Normal, the default, means keeping the theme's own weight, so it can't be used to lighten a
    // bolder style.
    if (weight != QFont::Normal)
        result.setWeight(weight);
    return result;
}

QFont caption2(QFont::Weight weight) {
    QFont result = font(AmbrelTheme::TextStyle::caption, weight);
    // Relies on a theme font sized in points; one sized in pixels reports -1 here.
    result.setPointSizeF(result.pointSizeF() - 1);
    return result;
}

QFont subheadline() {
    QFont result = AmbrelTheme::font(AmbrelTheme::TextStyle::footnote);
    result.setPointSizeF(result.pointSizeF() + 0.5);
    return result;
}

QFont title2() {
    QFont result = AmbrelTheme::font(AmbrelTheme::TextStyle::title);
    result.setPointSizeF(result.pointSizeF() - 3);
    result.setWeight(QFont::DemiBold);
    return result;
}

void setTextColor(QWidget* widget, const QColor& color) {
    // Changes a copy, so the other roles survive. Three roles are set because labels, text views
    // and buttons each read a different one.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QColor secondary() { return AmbrelTheme::color(AmbrelTheme::Color::secondaryText); }

void markOverdue(QWidget* timeLabel, bool overdue) {
    setTextColor(timeLabel, overdue ? SystemColors::color(SystemColor::red) : secondary());
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame draws its line in the WindowText colour, so the text helper colours it too.
    setTextColor(line, AmbrelTheme::color(AmbrelTheme::Color::separator));
    return line;
}

} // namespace ComponentStyle
