#pragma once

#include "domain/AmbrelGoal.h"
#include "views/detail/KeyedRecords.h"

#include <QWidget>

class KeyedListPage;

// The goals section: each goal's title and outcome, read only.
class GoalList final : public QWidget {
    Q_OBJECT
public:
    explicit GoalList(QWidget* parent = nullptr);
    void setGoals(const QList<AmbrelGoal>& goals);
    KeyedListPage* page() const { return m_page; }

private:
    KeyedListPage* m_page;
    KeyedRecords<AmbrelGoal> m_goals;
};
