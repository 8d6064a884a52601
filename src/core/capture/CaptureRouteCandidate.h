/*
 * Declares the value that carries one proposal: its type, its texts, optional links to a goal and
 * a project, and up to three type-specific records. A candidate is built from its parts or read
 * from JSON, and equality covers every member, the identifier included.
 * CaptureProjectOptionResolver uses the identifier, type and title to offer a project candidate as
 * a picker choice.
 */
#pragma once

namespace Json {
// A forward declaration is enough, since the reader is only passed by reference here.
class Reader;
}

#include "capture/CaptureEnumerations.h"
#include "capture/CaptureProjectFields.h"
#include "capture/CaptureTaskFields.h"
#include "capture/CaptureWaitingFields.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// One reviewable proposal split from a capture. It holds what it is given;
// the store checks candidates before confirmation.
struct CaptureRouteCandidate {
    QUuid id;
    CaptureCandidateType type = CaptureCandidateType::unknown;
    QString title;
    std::optional<QString> body;
    std::optional<QString> reason;
    std::optional<QUuid> goalID;
    std::optional<QUuid> projectID;
    // Stored as given; no range is enforced here.
    double confidence = 0;
    QString evidence;
    // The three records are independent of the type: a candidate of type task may lack taskFields,
    // so test before use.
    std::optional<CaptureProjectFields> projectFields;
    std::optional<CaptureTaskFields> taskFields;
    std::optional<CaptureWaitingFields> waitingFields;

    // Leaves a null identifier and the type unknown; fromJson starts from this state and fills it
    // in.
    CaptureRouteCandidate() = default;
    CaptureRouteCandidate(QUuid id, CaptureCandidateType type, QString title, std::optional<QString> body,
                          std::optional<QString> reason, std::optional<QUuid> goalID,
                          std::optional<QUuid> projectID, double confidence, QString evidence,
                          std::optional<CaptureProjectFields> projectFields = std::nullopt,
                          std::optional<CaptureTaskFields> taskFields = std::nullopt,
                          std::optional<CaptureWaitingFields> waitingFields = std::nullopt);
    // Draws a new random identifier.
    CaptureRouteCandidate(CaptureCandidateType type, QString title, std::optional<QString> body,
                          std::optional<QString> reason, std::optional<QUuid> goalID,
                          std::optional<QUuid> projectID, double confidence, QString evidence,
                          std::optional<CaptureProjectFields> projectFields = std::nullopt,
                          std::optional<CaptureTaskFields> taskFields = std::nullopt,
                          std::optional<CaptureWaitingFields> waitingFields = std::nullopt);

    QJsonObject toJson() const;
    // Throws JsonDecodeError; fills in no defaults.
    static CaptureRouteCandidate fromJson(const QJsonObject& object);
    static CaptureRouteCandidate fromJson(Json::Reader& reader);

    friend bool operator==(const CaptureRouteCandidate& a, const CaptureRouteCandidate& b);
};
