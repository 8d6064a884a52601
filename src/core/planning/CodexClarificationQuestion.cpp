/*
 * Converts a clarification question to and from a JSON object under the keys id, question and
 * why_needed. Both directions spell the keys out separately, so a key renamed in toJson must be
 * renamed in fromJson too, or a written question no longer reads back.
 */
#include "planning/CodexClarificationQuestion.h"

#include "support/Json.h"

CodexClarificationQuestion::CodexClarificationQuestion(QString id, QString question, QString whyNeeded)
    : id(std::move(id)), question(std::move(question)), whyNeeded(std::move(whyNeeded)) {}

QJsonObject CodexClarificationQuestion::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("question"), question);
    Json::put(o, QStringLiteral("why_needed"), whyNeeded);
    return o;
}

CodexClarificationQuestion CodexClarificationQuestion::fromJson(const QJsonObject& o) {
    return CodexClarificationQuestion(Json::requiredString(o, QStringLiteral("id")),
                                      Json::requiredString(o, QStringLiteral("question")),
                                      Json::requiredString(o, QStringLiteral("why_needed")));
}
