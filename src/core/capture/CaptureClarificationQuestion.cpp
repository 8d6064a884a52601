#include "capture/CaptureClarificationQuestion.h"

#include "domain/RecordEquality.h"
#include "support/Json.h"

CaptureClarificationQuestion::CaptureClarificationQuestion(QString id, QString question, QString whyNeeded)
    : id(std::move(id)), question(std::move(question)), whyNeeded(std::move(whyNeeded)) {}

QJsonObject CaptureClarificationQuestion::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("id"), id);
    Json::put(o, QStringLiteral("question"), question);
    Json::put(o, QStringLiteral("whyNeeded"), whyNeeded);
    return o;
}

CaptureClarificationQuestion CaptureClarificationQuestion::fromJson(const QJsonObject& o) {
    return CaptureClarificationQuestion(Json::requiredString(o, QStringLiteral("id")),
                                        Json::requiredString(o, QStringLiteral("question")),
                                        Json::requiredString(o, QStringLiteral("whyNeeded")));
}

bool operator==(const CaptureClarificationQuestion& a, const CaptureClarificationQuestion& b) {
    using RecordEquality::sameText;
    return sameText(a.id, b.id) && sameText(a.question, b.question) && sameText(a.whyNeeded, b.whyNeeded);
}
