#pragma once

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

    friend bool operator==(const CaptureWaitingFields& a, const CaptureWaitingFields& b);
};
