/*
 * Converts a clarification question to and from JSON and compares two of them. Reading has one
 * path: the object form wraps its argument in a reader and hands it to the reader form, which a
 * caller already holding a reader can use directly.
 */
#include "capture/CaptureClarificationQuestion.h"

#include "domain/RecordEquality.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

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
    Json::Reader r(o);
    return fromJson(r);
}

CaptureClarificationQuestion CaptureClarificationQuestion::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    QString id = r.requiredString("id"_L1);
    // A read that throws leaves no half-filled question behind, because the struct is built only
    // after all three strings are in hand.
    QString question = r.requiredString("question"_L1);
    QString whyNeeded = r.requiredString("whyNeeded"_L1);
    return CaptureClarificationQuestion(std::move(id), std::move(question), std::move(whyNeeded));
}

bool operator==(const CaptureClarificationQuestion& a, const CaptureClarificationQuestion& b) {
    using RecordEquality::sameText;
    return sameText(a.id, b.id) && sameText(a.question, b.question) && sameText(a.whyNeeded, b.whyNeeded);
}
