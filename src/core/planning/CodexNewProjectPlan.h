#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// A project a model proposes to create (untrusted).
struct CodexNewProjectPlan {
    QString ref;
    QString title;
    QString outcome;
    std::optional<QString> goalID;
    QString evidence;
    double confidence = 0;

    CodexNewProjectPlan(QString ref, QString title, QString outcome, std::optional<QString> goalID,
                        QString evidence, double confidence);

    QJsonObject toJson() const;
    // Throws JsonDecodeError (JsonEncodeError from toJson for a non-finite confidence).
    static CodexNewProjectPlan fromJson(const QJsonObject& object);

    friend bool operator==(const CodexNewProjectPlan&, const CodexNewProjectPlan&) = default;
};
