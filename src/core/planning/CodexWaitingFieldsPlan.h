#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// What a waiting item waits for, as a model wrote it (untrusted).
struct CodexWaitingFieldsPlan {
    QString waitingFor;
    std::optional<QString> followUpAt;

    CodexWaitingFieldsPlan(QString waitingFor, std::optional<QString> followUpAt);

    QJsonObject toJson() const;
    // Throws JsonDecodeError: "waiting_for" is a required string.
    static CodexWaitingFieldsPlan fromJson(const QJsonObject& object);

    friend bool operator==(const CodexWaitingFieldsPlan&, const CodexWaitingFieldsPlan&) = default;
};
