#pragma once

#include "domain/PlanningEnumerations.h"
#include "views/components/ComponentPresenters.h"

#include <QWidget>

class BadgeCapsule;

// A project's status, or its health where the status leaves it open, as a
// tinted capsule with symbol and label.
class HealthBadge final : public QWidget {
    Q_OBJECT
public:
    HealthBadge(ProjectHealth health, ProjectStatus status, QWidget* parent = nullptr);
    void set(ProjectHealth health, ProjectStatus status);
    const HealthBadgePresenter::Look& look() const { return m_look; }

private:
    BadgeCapsule* m_capsule;
    HealthBadgePresenter::Look m_look;
};
