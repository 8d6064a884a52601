#pragma once

#include <QJsonObject>
#include <QString>

// A question in a model's plan, as the model wrote it (untrusted).
struct CodexClarificationQuestion {
    QString id;
    QString question;
    QString whyNeeded;

    CodexClarificationQuestion(QString id, QString question, QString whyNeeded);

    QJsonObject toJson() const;
    // Throws JsonDecodeError: "id", "question", "why_needed" are required strings.
    static CodexClarificationQuestion fromJson(const QJsonObject& object);

    friend bool operator==(const CodexClarificationQuestion&, const CodexClarificationQuestion&) = default;
};
