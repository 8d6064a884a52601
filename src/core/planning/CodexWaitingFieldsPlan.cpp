/*
 * Converts a waiting item's fields to and from JSON under the keys waiting_for and follow_up_at.
 * The follow-up time is optional and stays text in both directions, so its format is not checked
 * here.
 */
#include "planning/CodexWaitingFieldsPlan.h"

#include "support/Json.h"

CodexWaitingFieldsPlan::CodexWaitingFieldsPlan(QString waitingFor, std::optional<QString> followUpAt)
    : waitingFor(std::move(waitingFor)), followUpAt(std::move(followUpAt)) {}

QJsonObject CodexWaitingFieldsPlan::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("waiting_for"), waitingFor);
    Json::putOptional(o, QStringLiteral("follow_up_at"), followUpAt);
    return o;
}

CodexWaitingFieldsPlan CodexWaitingFieldsPlan::fromJson(const QJsonObject& o) {
    return CodexWaitingFieldsPlan(Json::requiredString(o, QStringLiteral("waiting_for")),
                                  Json::optionalString(o, QStringLiteral("follow_up_at")));
}
