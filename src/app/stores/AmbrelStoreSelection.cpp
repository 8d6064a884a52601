// Selection, navigation, the status texts and search.
#include "language/Localization.h"
#include "stores/AmbrelStore.h"

namespace {

// Keeps what is selected as ids and turns them into records only when read. The commands set the
// section, the entity and the project through the store's setters; the getters then search the
// current lists and return copies, so an id whose record has gone yields nothing, or for projects
// the first one. The selected entity is a single slot shared by all kinds, while the selected
// project is kept beside it and survives a change of entity. The status texts depend on the launch
// mode alone.
template <typename Record> std::optional<Record> findByID(const QList<Record>& records, const QUuid& id) {
    for (const Record& record : records)
        if (record.id == id)
            return record;
    return std::nullopt;
}


} // namespace

void AmbrelStore::selectSection(AmbrelSection section) {
    // Lives until the method returns, so both setters run within one batch.
    const ChangeBatch batch(*this);
    setSelectedSection(section);
    // These two sections bring the remembered project back as the entity. With no project
    // remembered, the entity stays as it was.
    if (section == AmbrelSection::ambrel || section == AmbrelSection::projects) {
        if (m_selectedProjectID)
            setSelectedEntity(AmbrelEntitySelection::project(*m_selectedProjectID));
    } else {
        setSelectedEntity(std::nullopt);
    }
}

// The id is not checked here: selectedProject() falls back to the first project when nothing
// matches it.
void AmbrelStore::selectProject(const QUuid& id) {
    const ChangeBatch batch(*this);
    setSelectedProjectID(id);
    setSelectedEntity(AmbrelEntitySelection::project(id));
}

// Changes the entity alone; section and project stay as they are.
void AmbrelStore::selectTask(const QUuid& id) {
    setSelectedEntity(AmbrelEntitySelection::task(id));
}

void AmbrelStore::selectContextRecord(const QUuid& id) {
    setSelectedEntity(AmbrelEntitySelection::contextRecord(id));
}

void AmbrelStore::selectCapture(const QUuid& id) {
    setSelectedEntity(AmbrelEntitySelection::capture(id));
}

// May return a project other than m_selectedProjectID names, and is empty only when there are no
// projects.
std::optional<AmbrelProject> AmbrelStore::selectedProject() const {
    if (m_selectedProjectID)
        if (std::optional<AmbrelProject> project = findByID(m_projects, *m_selectedProjectID))
            return project;
    return m_projects.isEmpty() ? std::nullopt : std::optional(m_projects.first());
}

std::optional<AmbrelTask> AmbrelStore::selectedTask() const {
    if (!m_selectedEntity || m_selectedEntity->kind() != AmbrelEntitySelection::Kind::task)
        return std::nullopt;
    if (std::optional<AmbrelTask> task = findByID(m_tasks, m_selectedEntity->id()))
        return task;
    return findByID(m_deletedTasks, m_selectedEntity->id());
}

std::optional<AmbrelContextRecord> AmbrelStore::selectedContextRecord() const {
    if (!m_selectedEntity || m_selectedEntity->kind() != AmbrelEntitySelection::Kind::contextRecord)
        return std::nullopt;
    return findByID(m_contextRecords, m_selectedEntity->id());
}

std::optional<AmbrelCapture> AmbrelStore::selectedCapture() const {
    if (!m_selectedEntity || m_selectedEntity->kind() != AmbrelEntitySelection::Kind::capture)
        return std::nullopt;
    return findByID(m_captures, m_selectedEntity->id());
}

std::optional<QString> AmbrelStore::headerStatusLabel() const {
    if (!m_launchMode.isSynthetic())
        return std::nullopt;
    return L(QStringLiteral("演示数据 · 不会读写你的本机数据"));
}

QString AmbrelStore::compactStatusLabel() const {
    return m_launchMode.isSynthetic() ? L(QStringLiteral("演示数据 · 不会保存")) : L(QStringLiteral("目前仅保存在本机"));
}

QString AmbrelStore::compactStatusSystemImage() const {
    return m_launchMode.isSynthetic() ? QStringLiteral("play.rectangle") : QStringLiteral("externaldrive");
}

QList<AmbrelSearchResult> AmbrelStore::searchResults() const {
    // The regional setting's case rules, not the interface language's.
    return AmbrelSearchIndex::search(m_searchText, m_tasks, m_projects, m_contextRecords, QLocale::system());
}

void AmbrelStore::openSearchResult(const AmbrelSearchResult& result) {
    const ChangeBatch batch(*this);
    // The section goes first, then the selection, then the project: the
    // overview is hidden before anything it shows changes, and the inspector
    // never builds a summary that the hit replaces at once.
    switch (result.kind) {
    case AmbrelSearchResultKind::project:
        // The plain setter, because selectSection() would first select the project remembered from
        // before.
        setSelectedSection(AmbrelSection::projects);
        setSelectedEntity(AmbrelEntitySelection::project(result.id));
        break;
    case AmbrelSearchResultKind::contextRecord:
        setSelectedSection(AmbrelSection::records);
        setSelectedEntity(AmbrelEntitySelection::contextRecord(result.id));
        break;
    case AmbrelSearchResultKind::task: {
        // Read again from the list, since its status or schedule may have changed after the search
        // ran.
        const std::optional<AmbrelTask> task = findByID(m_tasks, result.id);
        // The task went away since the search: stay where the user is, with
        // only its project remembered.
        if (!task) {
            if (result.projectID)
                setSelectedProjectID(result.projectID);
            return;
        }
        AmbrelSection section = AmbrelSection::unscheduled;
        if (task->status == TaskStatus::completed)
            section = AmbrelSection::completed;
        else if (inSection(*task, AmbrelSection::today))
            section = AmbrelSection::today;
        else if (inSection(*task, AmbrelSection::nextSevenDays))
            section = AmbrelSection::nextSevenDays;
        setSelectedSection(section);
        setSelectedEntity(AmbrelEntitySelection::task(result.id));
        break;
    }
    }
    if (result.projectID)
        setSelectedProjectID(result.projectID);
    // Reached only when the hit was opened; the return for a missing task keeps the search text.
    setSearchText(QString());
}
