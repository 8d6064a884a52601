/*
 * Converts a proposed project to and from JSON, with snake-case keys such as goal_id for the
 * members. The goal is the one optional field; the other texts and the confidence must be present
 * when reading. No range is applied to the confidence here, so code that relies on one has to
 * check it itself.
 */
#include "planning/CodexNewProjectPlan.h"

#include "support/Json.h"

CodexNewProjectPlan::CodexNewProjectPlan(QString ref, QString title, QString outcome, std::optional<QString> goalID,
                                         QString evidence, double confidence)
    : ref(std::move(ref)), title(std::move(title)), outcome(std::move(outcome)), goalID(std::move(goalID)),
      evidence(std::move(evidence)), confidence(confidence) {}

QJsonObject CodexNewProjectPlan::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("ref"), ref);
    Json::put(o, QStringLiteral("title"), title);
    Json::put(o, QStringLiteral("outcome"), outcome);
    // An unset goal goes through putOptional, and optionalString reads the same key, so a project
    // without a goal is valid in both directions.
    Json::putOptional(o, QStringLiteral("goal_id"), goalID);
    Json::put(o, QStringLiteral("evidence"), evidence);
    Json::put(o, QStringLiteral("confidence"), confidence);
    return o;
}

CodexNewProjectPlan CodexNewProjectPlan::fromJson(const QJsonObject& o) {
    return CodexNewProjectPlan(Json::requiredString(o, QStringLiteral("ref")),
                               Json::requiredString(o, QStringLiteral("title")),
                               Json::requiredString(o, QStringLiteral("outcome")),
                               Json::optionalString(o, QStringLiteral("goal_id")),
                               Json::requiredString(o, QStringLiteral("evidence")),
                               Json::requiredDouble(o, QStringLiteral("confidence")));
}
