#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"

void AmbrelStore::reload() {
    const QList<AmbrelTask> allTasks = m_repository->fetchTasks(true);
    QList<AmbrelTask> live;
    QList<AmbrelTask> deleted;
    live.reserve(allTasks.size());
    for (const AmbrelTask& task : allTasks)
        (task.deletedAt ? deleted : live).append(task);
    QList<AmbrelCapture> captures = m_repository->fetchCaptures();
    QList<AmbrelGoal> goals = m_repository->fetchGoals();
    QList<AmbrelProject> projects = m_repository->fetchProjects();
    QList<AmbrelContextRecord> contextRecords = m_repository->fetchContextRecords();
    QList<AmbrelFocusSession> focusSessions = m_repository->fetchFocusSessions();
    QList<AmbrelReview> reviews = m_repository->fetchReviews();
    QList<AgentProgressRecord> progress = m_repository->fetchAgentProgressRecords();

    // Stops at the first list that differs.
    const bool same = live == m_tasks && deleted == m_deletedTasks && captures == m_captures && goals == m_goals &&
                      projects == m_projects && contextRecords == m_contextRecords &&
                      focusSessions == m_focusSessions && reviews == m_reviews &&
                      progress == m_agentProgressRecords;
    if (same)
        return;

    const bool progressChanged = progress != m_agentProgressRecords;
    m_tasks = std::move(live);
    m_deletedTasks = std::move(deleted);
    m_captures = std::move(captures);
    m_goals = std::move(goals);
    m_projects = std::move(projects);
    m_contextRecords = std::move(contextRecords);
    m_focusSessions = std::move(focusSessions);
    m_reviews = std::move(reviews);
    m_agentProgressRecords = std::move(progress);
    emit recordsChanged();
    if (progressChanged)
        emit agentProgressRecordsChanged();
}
