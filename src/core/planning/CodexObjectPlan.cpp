/*
 * Converts a planned object to and from JSON, including its two nested parts. Plain fields are
 * written and read here, while task_fields and waiting_fields are handed to the toJson and
 * fromJson of their own types. The type text is not compared with the nested parts: an object may
 * carry both, one or neither, whatever its type says.
 */
#include "planning/CodexObjectPlan.h"

#include "support/Json.h"

CodexObjectPlan::CodexObjectPlan(QString ref, QString type, QString title, std::optional<QString> body,
                                 std::optional<QString> reason, QString evidence, double confidence,
                                 std::optional<QString> goalID, std::optional<QString> existingProjectID,
                                 std::optional<QString> newProjectRef, std::optional<CodexTaskFieldsPlan> taskFields,
                                 std::optional<CodexWaitingFieldsPlan> waitingFields)
    : ref(std::move(ref)), type(std::move(type)), title(std::move(title)), body(std::move(body)),
      reason(std::move(reason)), evidence(std::move(evidence)), confidence(confidence), goalID(std::move(goalID)),
      existingProjectID(std::move(existingProjectID)), newProjectRef(std::move(newProjectRef)),
      taskFields(std::move(taskFields)), waitingFields(std::move(waitingFields)) {}

QJsonObject CodexObjectPlan::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("ref"), ref);
    Json::put(o, QStringLiteral("type"), type);
    Json::put(o, QStringLiteral("title"), title);
    Json::putOptional(o, QStringLiteral("body"), body);
    Json::putOptional(o, QStringLiteral("reason"), reason);
    Json::put(o, QStringLiteral("evidence"), evidence);
    Json::put(o, QStringLiteral("confidence"), confidence);
    Json::putOptional(o, QStringLiteral("goal_id"), goalID);
    Json::putOptional(o, QStringLiteral("existing_project_id"), existingProjectID);
    Json::putOptional(o, QStringLiteral("new_project_ref"), newProjectRef);
    // An unset nested part leaves its key out of the object altogether; calling toJson through an
    // empty optional would be undefined, hence the test.
    if (taskFields)
        Json::put(o, QStringLiteral("task_fields"), taskFields->toJson());
    if (waitingFields)
        Json::put(o, QStringLiteral("waiting_fields"), waitingFields->toJson());
    return o;
}

CodexObjectPlan CodexObjectPlan::fromJson(const QJsonObject& o) {
    // Fetches a nested object by key, empty if there is none to read. It captures o by reference,
    // so it must not outlive this call.
    const auto nested = [&o](const QString& key) { return Json::optionalWith<QJsonObject>(o, key, Json::toObject); };
    // Fields in declared order, so the first bad key is the one reported.
    QString ref = Json::requiredString(o, QStringLiteral("ref"));
    QString type = Json::requiredString(o, QStringLiteral("type"));
    QString title = Json::requiredString(o, QStringLiteral("title"));
    std::optional<QString> body = Json::optionalString(o, QStringLiteral("body"));
    std::optional<QString> reason = Json::optionalString(o, QStringLiteral("reason"));
    QString evidence = Json::requiredString(o, QStringLiteral("evidence"));
    const double confidence = Json::requiredDouble(o, QStringLiteral("confidence"));
    std::optional<QString> goalID = Json::optionalString(o, QStringLiteral("goal_id"));
    std::optional<QString> existingProjectID = Json::optionalString(o, QStringLiteral("existing_project_id"));
    std::optional<QString> newProjectRef = Json::optionalString(o, QStringLiteral("new_project_ref"));
    // CodexTaskFieldsPlan has no default constructor, so the optional starts empty and is filled
    // only when the key holds an object. An exception from the nested fromJson passes straight
    // through, and no partly read plan is returned.
    std::optional<CodexTaskFieldsPlan> taskFields;
    if (const auto fields = nested(QStringLiteral("task_fields")))
        taskFields = CodexTaskFieldsPlan::fromJson(*fields);
    std::optional<CodexWaitingFieldsPlan> waitingFields;
    if (const auto fields = nested(QStringLiteral("waiting_fields")))
        waitingFields = CodexWaitingFieldsPlan::fromJson(*fields);
    // The arguments must follow the constructor's order exactly: goalID, existingProjectID and
    // newProjectRef share one type, as do body and reason, so a swapped pair would compile and
    // silently file a value under the wrong field.
    return CodexObjectPlan(std::move(ref), std::move(type), std::move(title), std::move(body), std::move(reason),
                           std::move(evidence), confidence, std::move(goalID), std::move(existingProjectID),
                           std::move(newProjectRef), std::move(taskFields), std::move(waitingFields));
}
