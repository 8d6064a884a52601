#pragma once

namespace Json {
class Reader;
}

#include <QJsonObject>
#include <QString>

// The fields of a project candidate.
struct CaptureProjectFields {
    QString outcome;

    CaptureProjectFields() = default;
    explicit CaptureProjectFields(QString outcome);

    QJsonObject toJson() const;
    // Throws JsonDecodeError; "outcome" is required.
    static CaptureProjectFields fromJson(const QJsonObject& object);
    static CaptureProjectFields fromJson(Json::Reader& reader);

    friend bool operator==(const CaptureProjectFields& a, const CaptureProjectFields& b);
};
