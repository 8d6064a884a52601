#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// A task's fields as a model wrote them (untrusted): enumeration values are
// plain texts here; the validator reads them.
struct CodexTaskFieldsPlan {
    QString domain;
    QString priority;
    QString timePrecision;
    QString timeRelation;
    std::optional<QString> dueAt;
    std::optional<QString> dueOn;
    std::optional<QString> timeLabel;
    std::optional<QString> remindAt;
    QStringList timeEvidence;

    CodexTaskFieldsPlan(QString domain, QString priority, QString timePrecision, QString timeRelation,
                        std::optional<QString> dueAt, std::optional<QString> dueOn, std::optional<QString> timeLabel,
                        std::optional<QString> remindAt, QStringList timeEvidence = {});

    QJsonObject toJson() const;
    // Throws JsonDecodeError; "time_evidence" is required (an array of strings).
    static CodexTaskFieldsPlan fromJson(const QJsonObject& object);

    friend bool operator==(const CodexTaskFieldsPlan&, const CodexTaskFieldsPlan&) = default;
};
