#include "capture/CaptureWaitingFields.h"

#include "domain/RecordEquality.h"
#include "support/Json.h"

CaptureWaitingFields::CaptureWaitingFields(QString waitingFor, std::optional<QDateTime> followUpAt)
    : waitingFor(std::move(waitingFor)), followUpAt(std::move(followUpAt)) {}

QJsonObject CaptureWaitingFields::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("waitingFor"), waitingFor);
    Json::putOptional(o, QStringLiteral("followUpAt"), followUpAt);
    return o;
}

CaptureWaitingFields CaptureWaitingFields::fromJson(const QJsonObject& o) {
    CaptureWaitingFields f;
    f.waitingFor = Json::requiredString(o, QStringLiteral("waitingFor"));
    f.followUpAt = Json::optionalDate(o, QStringLiteral("followUpAt"));
    return f;
}

bool operator==(const CaptureWaitingFields& a, const CaptureWaitingFields& b) {
    return RecordEquality::sameText(a.waitingFor, b.waitingFor) && a.followUpAt == b.followUpAt;
}
