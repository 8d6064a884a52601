/*
 * Paints a rounded, bordered panel behind one content widget that fills it edge to edge. The fill
 * is chosen at each paint from a flag read from the desktop settings at construction and later
 * changed through setReduceTransparency.
 */
#include "support/AmbrelSurface.h"

#include "platform/DesktopSettings.h"
#include "support/AmbrelTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

AmbrelSurface::AmbrelSurface(QWidget* content, QWidget* parent)
    : QFrame(parent), m_reduceTransparency(DesktopSettings::reduceTransparency()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
}

void AmbrelSurface::setReduceTransparency(bool reduce) {
    m_reduceTransparency = reduce;
    update();
}

QColor AmbrelSurface::fillColor() const {
    return AmbrelTheme::color(m_reduceTransparency ? AmbrelTheme::Color::controlBackground
                                                   : AmbrelTheme::Color::cardMaterial);
}

void AmbrelSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 0.5 pen width, so the border's outer edge meets the widget's edge instead
    // of being clipped.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    painter.fillPath(path, fillColor());
    QColor border = AmbrelTheme::color(AmbrelTheme::Color::separator);
    border.setAlphaF(border.alphaF() * 0.45f);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(path);
}
