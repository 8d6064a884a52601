#include "capture/CaptureProjectFields.h"

#include "domain/RecordEquality.h"
#include "support/Json.h"

CaptureProjectFields::CaptureProjectFields(QString outcome) : outcome(std::move(outcome)) {}

QJsonObject CaptureProjectFields::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("outcome"), outcome);
    return o;
}

CaptureProjectFields CaptureProjectFields::fromJson(const QJsonObject& o) {
    return CaptureProjectFields(Json::requiredString(o, QStringLiteral("outcome")));
}

bool operator==(const CaptureProjectFields& a, const CaptureProjectFields& b) {
    return RecordEquality::sameText(a.outcome, b.outcome);
}
