/*
 * Builds and paints a rounded strip with an icon, a wrapping sentence and a button.
 * setTransparencyPercent() alone decides whether it shows. The button only emits a request: the
 * strip stays until a lower percentage is passed back in.
 */
#include "support/TransparencyReadabilityNotice.h"

#include "language/Localization.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "support/PlainText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

TransparencyReadabilityNotice::TransparencyReadabilityNotice(bool compact, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(compact ? 12 : 14, compact ? 7 : 9, compact ? 12 : 14, compact ? 7 : 9);
    auto* icon = new QLabel(this);
    icon->setPixmap(AmbrelIcons::pixmap(QStringLiteral("circle.lefthalf.filled"),
                                        AmbrelTheme::color(AmbrelTheme::Color::secondaryText), 14, devicePixelRatioF()));
    layout->addWidget(icon);
    QLabel* text = PlainText::label(L(QStringLiteral("当前背景可能影响可读性")), this);
    text->setFont(AmbrelTheme::font(compact ? AmbrelTheme::TextStyle::caption : AmbrelTheme::TextStyle::callout));
    // A narrow window wraps the sentence instead of cutting it.
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("readabilityText"));
    layout->addWidget(text, 1);
    layout->addSpacing(8);
    // The label's number is written out in the translated text, so it must be changed together
    // with restoredPercent, which the signal carries.
    m_button = new QPushButton(L(QStringLiteral("恢复 30%")), this);
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] { emit transparencyPercentRequested(restoredPercent); });
    // 0 is below the threshold, so the strip starts explicitly hidden and does not appear along
    // with its parent.
    setTransparencyPercent(0);
}

void TransparencyReadabilityNotice::setTransparencyPercent(int percent) {
    m_percent = percent;
    // 75 shows the strip, 74 hides it.
    setVisible(percent >= threshold);
}

void TransparencyReadabilityNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half the 0.5 pen's width, so the whole border falls inside the widget and is not
    // clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
    painter.fillPath(path, AmbrelTheme::color(AmbrelTheme::Color::cardMaterial));
    QColor border = AmbrelTheme::color(AmbrelTheme::Color::separator);
    // Scales the theme colour's own alpha instead of replacing it: 0.4 becomes 0.18.
    border.setAlphaF(border.alphaF() * 0.45f);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(path);
}
