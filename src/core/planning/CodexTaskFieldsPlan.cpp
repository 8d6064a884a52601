/*
 * Converts a task's planned fields to and from JSON. Domain, priority, precision and relation are
 * required texts, the dates and label are optional, and the evidence is a required list of
 * strings. Values are carried over as text: no date is parsed and no enumeration value is checked
 * here, so a plan that reads without error may still hold an unknown priority.
 */
#include "planning/CodexTaskFieldsPlan.h"

#include "support/Json.h"

#include <QJsonArray>

CodexTaskFieldsPlan::CodexTaskFieldsPlan(QString domain, QString priority, QString timePrecision,
                                         QString timeRelation, std::optional<QString> dueAt,
                                         std::optional<QString> dueOn, std::optional<QString> timeLabel,
                                         std::optional<QString> remindAt, QStringList timeEvidence)
    : domain(std::move(domain)), priority(std::move(priority)), timePrecision(std::move(timePrecision)),
      timeRelation(std::move(timeRelation)), dueAt(std::move(dueAt)), dueOn(std::move(dueOn)),
      timeLabel(std::move(timeLabel)), remindAt(std::move(remindAt)), timeEvidence(std::move(timeEvidence)) {}

QJsonObject CodexTaskFieldsPlan::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("domain"), domain);
    Json::put(o, QStringLiteral("priority"), priority);
    Json::put(o, QStringLiteral("time_precision"), timePrecision);
    Json::put(o, QStringLiteral("time_relation"), timeRelation);
    Json::putOptional(o, QStringLiteral("due_at"), dueAt);
    Json::putOptional(o, QStringLiteral("due_on"), dueOn);
    Json::putOptional(o, QStringLiteral("time_label"), timeLabel);
    Json::putOptional(o, QStringLiteral("remind_at"), remindAt);
    // Written even when the list is empty, because fromJson requires the key: no evidence becomes
    // [] and reads back as an empty list.
    Json::put(o, QStringLiteral("time_evidence"), QJsonArray::fromStringList(timeEvidence));
    return o;
}

CodexTaskFieldsPlan CodexTaskFieldsPlan::fromJson(const QJsonObject& o) {
    // The evidence is read before the other fields, so a bad list is reported even if, say, the
    // domain is missing too.
    const QString key = QStringLiteral("time_evidence");
    QStringList evidence;
    // Each element must be a string, and their order is kept. For example, ["tomorrow", 3] appends
    // the first fragment and then throws on the number, so no plan results.
    for (const QJsonValue& fragment : Json::requiredArray(o, key))
        evidence.append(Json::toString(fragment, key));
    return CodexTaskFieldsPlan(Json::requiredString(o, QStringLiteral("domain")),
                               Json::requiredString(o, QStringLiteral("priority")),
                               Json::requiredString(o, QStringLiteral("time_precision")),
                               Json::requiredString(o, QStringLiteral("time_relation")),
                               Json::optionalString(o, QStringLiteral("due_at")),
                               Json::optionalString(o, QStringLiteral("due_on")),
                               Json::optionalString(o, QStringLiteral("time_label")),
                               Json::optionalString(o, QStringLiteral("remind_at")), std::move(evidence));
}
