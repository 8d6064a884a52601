/*
 * Puts a fixed heading of title, count and subtitle above a content widget that takes the
 * remaining height. The constructor builds the three labels empty and fills them through
 * setHeading, the same path that later updates take. No separate copy of the strings is kept: the
 * getters read them back from the labels.
 */
#include "views/detail/CollectionDestination.h"
#include "support/AccessibleRole.h"

#include "support/AmbrelTheme.h"
#include "support/PlainText.h"
#include "views/components/ComponentPresenters.h"
#include "views/components/ComponentStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CollectionDestination::CollectionDestination(const QString& title, qint64 count, const QString& subtitle,
                                             QWidget* content, QWidget* parent)
    : QWidget(parent), m_content(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* heading = new QVBoxLayout;
    heading->setContentsMargins(20, 18, 20, 0);
    heading->setSpacing(4);
    auto* line = new QHBoxLayout;
    m_title = PlainText::label(QString(), this);
    m_title->setObjectName(QStringLiteral("collectionTitle"));
    m_title->setFont(ComponentStyle::title2());
    line->addWidget(m_title);
    m_count = PlainText::label(QString(), this);
    m_count->setObjectName(QStringLiteral("collectionCount"));
    m_count->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::body));
    ComponentStyle::setTextColor(m_count, ComponentStyle::secondary());
    line->addWidget(m_count, 0, Qt::AlignBaseline);
    // Takes up the spare width, so the count stays next to the title instead of drifting to the
    // right edge.
    line->addStretch(1);
    heading->addLayout(line);
    m_subtitle = PlainText::label(QString(), this);
    m_subtitle->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::callout));
    m_subtitle->setWordWrap(true);
    ComponentStyle::setTextColor(m_subtitle, ComponentStyle::secondary());
    heading->addWidget(m_subtitle);
    layout->addLayout(heading);
    // The frame becomes the content's parent and so deletes it with itself; content must not be
    // null.
    content->setParent(this);
    layout->addWidget(content, 1);
    // Has to come after the labels are built, since it writes to all three.
    setHeading(title, count, subtitle);
}

void CollectionDestination::setHeading(const QString& title, qint64 count, const QString& subtitle) {
    PlainText::setText(m_title, title);
    PlainText::setText(m_count, SectionHeaderPresenter::countText(count));
    PlainText::setText(m_subtitle, subtitle);
    // The navigation title of the section, for assistive tools and window lists.
    setWindowTitle(title);
    AccessibleRole::setName(this, title);
}

QString CollectionDestination::title() const { return m_title->text(); }
// Gives the text as the presenter formatted it, not the number passed in.
QString CollectionDestination::countText() const { return m_count->text(); }
QString CollectionDestination::subtitle() const { return m_subtitle->text(); }
