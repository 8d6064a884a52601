/*
 * Lays out a symbol beside a title and a wrapping explanation, all filled in once by the
 * constructor. Title and detail are later read back from their labels, while the symbol's name is
 * kept separately, since the pixmap can't give it back.
 */
#include "views/components/EmptyAmbrelSection.h"

#include "support/AmbrelIcons.h"
#include "support/PlainText.h"
#include "views/components/ComponentStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

EmptyAmbrelSection::EmptyAmbrelSection(const QString& title, const QString& detail, const QString& systemImage,
                                       QWidget* parent)
    : QWidget(parent), m_systemImage(systemImage) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setFixedWidth(18);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Rendered for the device pixel ratio the widget has while being built; it isn't drawn again
    // if that ratio changes.
    icon->setPixmap(AmbrelIcons::pixmap(systemImage, ComponentStyle::secondary(), 15, devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = PlainText::label(title, this);
    m_title->setFont(ComponentStyle::font(AmbrelTheme::TextStyle::callout, QFont::Medium));
    texts->addWidget(m_title);
    m_detail = PlainText::label(detail, this);
    m_detail->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
    m_detail->setWordWrap(true);
    ComponentStyle::setTextColor(m_detail, ComponentStyle::secondary());
    texts->addWidget(m_detail);
    // The stretch gives the text column all width left by the icon, which the detail needs in
    // order to wrap late.
    layout->addLayout(texts, 1);
}

QString EmptyAmbrelSection::title() const { return m_title->text(); }
QString EmptyAmbrelSection::detail() const { return m_detail->text(); }
