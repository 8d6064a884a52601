/*
 * Shows an agent's progress either as a widget with child widgets or through the static paint(),
 * for views that draw their own rows. Both take text and colour from an
 * AgentProgressPresenter::Look. The constructor builds the children, then setRecord() fills them
 * and can be called again for a newer record. The measures appear in the layout, in sizeFor() and
 * in paint(), so a change to one must be made in all three.
 */
#include "views/components/AgentProgressBadge.h"
#include "support/AccessibleRole.h"

#include "support/AmbrelIcons.h"
#include "support/PlainText.h"
#include "views/components/ComponentStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

class AgentProgressBadge::Dot final : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(6, 6); }
    void setColor(const QColor& color) {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

AgentProgressBadge::AgentProgressBadge(const AgentProgressRecord& record, QWidget* parent)
    : QWidget(parent), m_look(AgentProgressPresenter::look(record)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_dot = new Dot(this);
    layout->addWidget(m_dot);
    auto* sparkle = new QLabel(this);
    const QFont font = ComponentStyle::caption2();
    // The sparkle is as tall as the font's ascent, to match the text. Its pixmap is made once
    // here; setRecord() does not renew it.
    const int size = QFontMetrics(font).ascent();
    sparkle->setPixmap(AmbrelIcons::pixmap(QStringLiteral("sparkles"), ComponentStyle::secondary(), size,
                                           devicePixelRatioF()));
    layout->addWidget(sparkle);
    m_text = PlainText::label(QString(), this);
    m_text->setFont(font);
    ComponentStyle::setTextColor(m_text, ComponentStyle::secondary());
    layout->addWidget(m_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Comes last because it writes to m_dot and m_text.
    setRecord(record);
}

void AgentProgressBadge::setRecord(const AgentProgressRecord& record) {
    m_look = AgentProgressPresenter::look(record);
    m_dot->setColor(SystemColors::color(m_look.color));
    PlainText::setText(m_text, m_look.shortText);
    PlainText::setToolTip(this, m_look.tooltip);
    AccessibleRole::setName(this, m_look.accessibilityLabel);
}

QString AgentProgressBadge::shortText() const { return m_text->text(); }

QSize AgentProgressBadge::sizeFor(const AgentProgressPresenter::Look& look) {
    const QFontMetrics metrics(ComponentStyle::caption2());
    // Dot, gap, sparkle, gap, text: with an ascent of 10 and a text 30 wide this is 6 + 4 + 10 + 4
    // + 30 = 54.
    return {6 + 4 + metrics.ascent() + 4 + metrics.horizontalAdvance(look.shortText), metrics.height()};
}

void AgentProgressBadge::paint(QPainter& painter, const QRect& rect, const AgentProgressPresenter::Look& look,
                               qreal devicePixelRatio) {
    // The painter is the caller's, so its pen, brush, font and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = ComponentStyle::caption2();
    const QFontMetrics metrics(font);
    const int middle = rect.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::color(look.color));
    painter.drawEllipse(QRectF(rect.x(), middle - 3, 6, 6));
    int x = rect.x() + 10;
    const int size = metrics.ascent();
    painter.drawPixmap(x, middle - size / 2,
                       AmbrelIcons::pixmap(QStringLiteral("sparkles"), ComponentStyle::secondary(), size,
                                           devicePixelRatio));
    x += size + 4;
    painter.setFont(font);
    painter.setPen(ComponentStyle::secondary());
    // QRect::right() is x + width - 1, hence the + 1. In a rect at 0 with width 54 and an ascent
    // of 10, x is 24 and 53 - 24 + 1 leaves the text its 30.
    painter.drawText(QRect(x, rect.y(), rect.right() - x + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     look.shortText);
    painter.restore();
}
