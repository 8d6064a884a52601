/*
 * Draws a status as coloured text over a pale rounded background of the same colour. setStatus()
 * sets text and text colour and asks for a repaint, and paintEvent() takes the fill from the
 * stored status.
 */
#include "views/settings/StatusPill.h"

#include "support/AmbrelTheme.h"
#include "views/settings/CandidateRowPresenter.h"

#include <QPainter>

StatusPill::StatusPill(AgentWorkStatus status, QWidget* parent) : QLabel(parent), m_status(status) {
    setTextFormat(Qt::PlainText);
    QFont font = AmbrelTheme::font(AmbrelTheme::TextStyle::caption);
    font.setPointSizeF(font.pointSizeF() - 1);
    font.setWeight(QFont::Medium);
    setFont(font);
    setContentsMargins(7, 2, 7, 2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStatus(status);
}

void StatusPill::setStatus(AgentWorkStatus status) {
    m_status = status;
    setText(CandidateRowPresenter::statusLabel(status));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, CandidateRowPresenter::statusColor(status));
    setPalette(palette);
    update();
}

void StatusPill::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = CandidateRowPresenter::statusColor(m_status);
    fill.setAlphaF(0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // The half-pixel inset keeps the smoothed edge inside the widget; a height of 20 becomes 19,
    // with a radius of 9.5.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    // Ended first because QLabel opens its own painter on this widget, then draws the text over
    // the fill.
    painter.end();
    QLabel::paintEvent(event);
}
