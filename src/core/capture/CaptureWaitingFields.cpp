/*
 * Converts the waiting fields to and from JSON and compares them. The object overload of fromJson
 * wraps its argument in a reader and passes it on, so both overloads share one decoding path.
 */
#include "capture/CaptureWaitingFields.h"

#include "domain/RecordEquality.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

CaptureWaitingFields::CaptureWaitingFields(QString waitingFor, std::optional<QDateTime> followUpAt)
    : waitingFor(std::move(waitingFor)), followUpAt(std::move(followUpAt)) {}

QJsonObject CaptureWaitingFields::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("waitingFor"), waitingFor);
    Json::putOptional(o, QStringLiteral("followUpAt"), followUpAt);
    return o;
}

CaptureWaitingFields CaptureWaitingFields::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

CaptureWaitingFields CaptureWaitingFields::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    CaptureWaitingFields f;
    // "followUpAt" sorts before "waitingFor", so it is read first although the struct declares it
    // second.
    f.followUpAt = r.optionalDate("followUpAt"_L1);
    f.waitingFor = r.requiredString("waitingFor"_L1);
    return f;
}

bool operator==(const CaptureWaitingFields& a, const CaptureWaitingFields& b) {
    // Two absent dates are equal; an absent one never equals a present one.
    return RecordEquality::sameText(a.waitingFor, b.waitingFor) && a.followUpAt == b.followUpAt;
}
