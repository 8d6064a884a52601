#include "repository/PersistenceSnapshot.h"
#include "support/Json.h"

#include <QJsonDocument>

namespace {

template <typename T> QJsonArray encodeAll(const QList<T>& records) {
    QJsonArray array;
    for (const T& record : records)
        array.append(record.toJson());
    return array;
}

template <typename T> QList<T> decodeAll(const QJsonObject& o, const QString& key) {
    QList<T> out;
    const auto value = Json::optional(o, key);
    if (!value)
        return out;
    const QJsonArray array = Json::toArray(*value, key);
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        out.append(T::fromJson(Json::toObject(array.at(i), key + u'[' + QString::number(i) + u']')));
    return out;
}

} // namespace

QString PersistenceSnapshot::key(Slot slot) {
    switch (slot) {
    case stagesSlot:
        return QStringLiteral("stages");
    case tasksSlot:
        return QStringLiteral("tasks");
    case capturesSlot:
        return QStringLiteral("captures");
    case operationsSlot:
        return QStringLiteral("operations");
    case goalsSlot:
        return QStringLiteral("goals");
    case projectsSlot:
        return QStringLiteral("projects");
    case contextRecordsSlot:
        return QStringLiteral("contextRecords");
    case focusSessionsSlot:
        return QStringLiteral("focusSessions");
    case reviewsSlot:
        return QStringLiteral("reviews");
    case relationsSlot:
        return QStringLiteral("relations");
    case agentProgressRecordsSlot:
        return QStringLiteral("agentProgressRecords");
    case agentTaskLinksSlot:
        return QStringLiteral("agentTaskLinks");
    }
    return QString();
}

QJsonArray PersistenceSnapshot::encodedArray(Slot slot) const {
    switch (slot) {
    case stagesSlot:
        return encodeAll(stages);
    case tasksSlot:
        return encodeAll(tasks);
    case capturesSlot:
        return encodeAll(captures);
    case operationsSlot:
        return encodeAll(operations);
    case goalsSlot:
        return encodeAll(goals);
    case projectsSlot:
        return encodeAll(projects);
    case contextRecordsSlot:
        return encodeAll(contextRecords);
    case focusSessionsSlot:
        return encodeAll(focusSessions);
    case reviewsSlot:
        return encodeAll(reviews);
    case relationsSlot:
        return encodeAll(relations);
    case agentProgressRecordsSlot:
        return encodeAll(agentProgressRecords);
    case agentTaskLinksSlot:
        return encodeAll(agentTaskLinks);
    }
    return QJsonArray();
}

QJsonObject PersistenceSnapshot::toJson() const {
    QJsonObject o;
    for (int i = 0; i < slotCount; ++i)
        o.insert(key(Slot(i)), encodedArray(Slot(i)));
    o.insert(QStringLiteral("schemaVersion"), schemaVersion);
    return o;
}

PersistenceSnapshot PersistenceSnapshot::fromJson(const QJsonObject& o) {
    PersistenceSnapshot s;
    s.schemaVersion = Json::optionalInt64(o, QStringLiteral("schemaVersion")).value_or(1);
    s.stages = decodeAll<AmbrelStage>(o, key(stagesSlot));
    s.tasks = decodeAll<AmbrelTask>(o, key(tasksSlot));
    s.captures = decodeAll<AmbrelCapture>(o, key(capturesSlot));
    s.operations = decodeAll<PendingOperation>(o, key(operationsSlot));
    s.goals = decodeAll<AmbrelGoal>(o, key(goalsSlot));
    s.projects = decodeAll<AmbrelProject>(o, key(projectsSlot));
    s.contextRecords = decodeAll<AmbrelContextRecord>(o, key(contextRecordsSlot));
    s.focusSessions = decodeAll<AmbrelFocusSession>(o, key(focusSessionsSlot));
    s.reviews = decodeAll<AmbrelReview>(o, key(reviewsSlot));
    s.relations = decodeAll<AmbrelRelation>(o, key(relationsSlot));
    s.agentProgressRecords = decodeAll<AgentProgressRecord>(o, key(agentProgressRecordsSlot));
    s.agentTaskLinks = decodeAll<AgentTaskLink>(o, key(agentTaskLinksSlot));
    return s;
}

QByteArray PersistenceSnapshot::document(qint64 schemaVersion, const QJsonArray (&arrays)[slotCount]) {
    QJsonObject o;
    for (int i = 0; i < slotCount; ++i)
        o.insert(key(Slot(i)), arrays[i]);
    o.insert(QStringLiteral("schemaVersion"), schemaVersion);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool operator==(const PersistenceSnapshot& a, const PersistenceSnapshot& b) {
    return a.schemaVersion == b.schemaVersion && a.stages == b.stages && a.tasks == b.tasks &&
           a.captures == b.captures && a.operations == b.operations && a.goals == b.goals &&
           a.projects == b.projects && a.contextRecords == b.contextRecords &&
           a.focusSessions == b.focusSessions && a.reviews == b.reviews && a.relations == b.relations &&
           a.agentProgressRecords == b.agentProgressRecords && a.agentTaskLinks == b.agentTaskLinks;
}
