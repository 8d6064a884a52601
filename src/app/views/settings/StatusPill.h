#pragma once

#include "agent/AgentWorkStatus.h"

#include <QLabel>

// A candidate's work status as a small tinted capsule.
class StatusPill final : public QLabel {
    Q_OBJECT
public:
    explicit StatusPill(AgentWorkStatus status, QWidget* parent = nullptr);
    void setStatus(AgentWorkStatus status);
    AgentWorkStatus status() const { return m_status; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AgentWorkStatus m_status;
};
