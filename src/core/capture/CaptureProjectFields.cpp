/*
 * Reads, writes and compares the one-text record of a project candidate. The object form of
 * fromJson delegates to the reader form, which CaptureRouteCandidate also calls for its nested
 * object.
 */
#include "capture/CaptureProjectFields.h"

#include "domain/RecordEquality.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;

CaptureProjectFields::CaptureProjectFields(QString outcome) : outcome(std::move(outcome)) {}

QJsonObject CaptureProjectFields::toJson() const {
    QJsonObject o;
    // Put without a condition, since reading back requires the key.
    Json::put(o, QStringLiteral("outcome"), outcome);
    return o;
}

CaptureProjectFields CaptureProjectFields::fromJson(const QJsonObject& o) {
    Json::Reader r(o);
    return fromJson(r);
}

CaptureProjectFields CaptureProjectFields::fromJson(Json::Reader& r) {
    // In key order: the reader walks the object once.
    return CaptureProjectFields(r.requiredString("outcome"_L1));
}

bool operator==(const CaptureProjectFields& a, const CaptureProjectFields& b) {
    return RecordEquality::sameText(a.outcome, b.outcome);
}
