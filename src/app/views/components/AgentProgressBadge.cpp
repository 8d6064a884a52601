#include "views/components/AgentProgressBadge.h"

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
    const int size = QFontMetrics(font).ascent();
    sparkle->setPixmap(AmbrelIcons::pixmap(QStringLiteral("sparkles"), ComponentStyle::secondary(), size,
                                           devicePixelRatioF()));
    layout->addWidget(sparkle);
    m_text = PlainText::label(QString(), this);
    m_text->setFont(font);
    ComponentStyle::setTextColor(m_text, ComponentStyle::secondary());
    layout->addWidget(m_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setRecord(record);
}

void AgentProgressBadge::setRecord(const AgentProgressRecord& record) {
    m_look = AgentProgressPresenter::look(record);
    m_dot->setColor(SystemColors::color(m_look.color));
    PlainText::setText(m_text, m_look.shortText);
    setToolTip(PlainText::toolTip(m_look.tooltip));
    setAccessibleName(m_look.accessibilityLabel);
}

QString AgentProgressBadge::shortText() const { return m_text->text(); }
