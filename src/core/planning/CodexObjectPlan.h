#pragma once

#include "planning/CodexTaskFieldsPlan.h"
#include "planning/CodexWaitingFieldsPlan.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// Any candidate but a new project, as a model wrote it (untrusted): the type
// and the identifiers are plain texts until the validator reads them.
struct CodexObjectPlan {
    QString ref;
    QString type;
    QString title;
    std::optional<QString> body;
    std::optional<QString> reason;
    QString evidence;
    double confidence = 0;
    std::optional<QString> goalID;
    std::optional<QString> existingProjectID;
    std::optional<QString> newProjectRef;
    std::optional<CodexTaskFieldsPlan> taskFields;
    std::optional<CodexWaitingFieldsPlan> waitingFields;

    CodexObjectPlan(QString ref, QString type, QString title, std::optional<QString> body,
                    std::optional<QString> reason, QString evidence, double confidence, std::optional<QString> goalID,
                    std::optional<QString> existingProjectID, std::optional<QString> newProjectRef,
                    std::optional<CodexTaskFieldsPlan> taskFields, std::optional<CodexWaitingFieldsPlan> waitingFields);

    QJsonObject toJson() const;
    // Throws JsonDecodeError; a present nested object must read in full.
    static CodexObjectPlan fromJson(const QJsonObject& object);

    friend bool operator==(const CodexObjectPlan&, const CodexObjectPlan&) = default;
};
