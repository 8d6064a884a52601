#pragma once

namespace Json {
class Reader;
}

#include "domain/TaskEnumerations.h"
#include "support/Ids.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

// A planning cycle: tasks belong to one, goals, projects and reviews name it
// as their cycle.
struct AmbrelStage {
    QUuid id = Ids::newId();
    QString name;
    QDateTime startsOn;
    std::optional<QDateTime> endsOn;
    StageStatus status = StageStatus::active;
    qint64 version = 1;

    AmbrelStage() = default;
    explicit AmbrelStage(Ids::Unset) : id() {}
    AmbrelStage(QUuid id, QString name, QDateTime startsOn, std::optional<QDateTime> endsOn = std::nullopt,
                StageStatus status = StageStatus::active, qint64 version = 1);
    // Same, with a fresh identifier.
    AmbrelStage(QString name, QDateTime startsOn, std::optional<QDateTime> endsOn = std::nullopt,
                StageStatus status = StageStatus::active, qint64 version = 1);

    // Throws DomainValidationError for the first rule that fails.
    void validate() const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError; never validates.
    static AmbrelStage fromJson(const QJsonObject& object);
    static AmbrelStage fromJson(Json::Reader& reader);

    friend bool operator==(const AmbrelStage& a, const AmbrelStage& b);
};
