#pragma once

#include "domain/AmbrelTask.h"

#include <QWidget>

class BadgeCapsule;

// The purple "repeats" capsule of a recurring task; a task without a rule
// gets no badge and the widget takes no room.
class RecurrenceBadge final : public QWidget {
    Q_OBJECT
public:
    explicit RecurrenceBadge(const AmbrelTask& task, QWidget* parent = nullptr);
    void setTask(const AmbrelTask& task);
    // Empty while hidden.
    QString label() const;

private:
    BadgeCapsule* m_capsule;
};
