#pragma once

#include "domain/AmbrelTask.h"
#include "views/components/BadgeCapsule.h"

#include <QWidget>


// The purple "repeats" capsule of a recurring task; a task without a rule
// gets no badge and the widget takes no room.
class RecurrenceBadge final : public QWidget {
    Q_OBJECT
public:
    explicit RecurrenceBadge(const AmbrelTask& task, QWidget* parent = nullptr);
    void setTask(const AmbrelTask& task);
    // Purple text on purple at 0.11, for views that paint the badge themselves.
    static BadgeCapsule::Style capsuleStyle();
    // Empty while hidden.
    QString label() const;

private:
    BadgeCapsule* m_capsule;
};
