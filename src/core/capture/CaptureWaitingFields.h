/*
 * A value pair of a text that decoding requires and a date that may be absent, with JSON
 * conversion and equality.
 */
#pragma once

namespace Json {
class Reader;
}

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

// The fields of a waiting candidate.
struct CaptureWaitingFields {
    QString waitingFor;
    std::optional<QDateTime> followUpAt;

    CaptureWaitingFields() = default;
    CaptureWaitingFields(QString waitingFor, std::optional<QDateTime> followUpAt);

    QJsonObject toJson() const;
    // Throws JsonDecodeError; "waitingFor" is required.
    static CaptureWaitingFields fromJson(const QJsonObject& object);
    // For a caller that already holds a reader on the object; the object overload ends here too.
    static CaptureWaitingFields fromJson(Json::Reader& reader);

    friend bool operator==(const CaptureWaitingFields& a, const CaptureWaitingFields& b);
};
