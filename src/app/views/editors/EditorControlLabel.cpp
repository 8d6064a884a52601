/*
 * Gives a tool button its accent-coloured icon, text, accessible name and hand cursor, with a flag
 * that decides whether the text is drawn.
 */
#include "views/editors/EditorControlLabel.h"
#include "support/AccessibleRole.h"

#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"

#include <QToolButton>

namespace EditorControlLabel {

void apply(QToolButton* button, const QString& symbol, const QString& title, bool showsTitle) {
    button->setIcon(AmbrelIcons::icon(symbol, AmbrelTheme::color(AmbrelTheme::Color::accent)));
    button->setIconSize(QSize(16, 16));
    // Titles may come from records: "&" would otherwise turn into a mnemonic.
    QString shown = title;
    // R&D is stored as R&&D, which Qt draws as R&D.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    button->setText(shown);
    // Takes the title before doubling, and is set even when only the icon shows.
    AccessibleRole::setName(button, title);
    button->setToolButtonStyle(showsTitle ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    button->setCursor(Qt::PointingHandCursor);
}

} // namespace EditorControlLabel
