#pragma once

#include <QFrame>

// The card: rounded (radius 12) translucent fill with a hairline border, solid
// under reduced transparency. It adds no padding of its own.
class AmbrelSurface final : public QFrame {
    Q_OBJECT
public:
    explicit AmbrelSurface(QWidget* content = nullptr, QWidget* parent = nullptr);
    void setReduceTransparency(bool reduce);
    bool reduceTransparency() const { return m_reduceTransparency; }
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_reduceTransparency;
};
