#pragma once

#include <QJsonObject>
#include <QString>

// One excerpt of the local Codex memory file, passed to the model as context.
struct CodexMemoryExcerpt {
    QString id;
    QString title;
    QString text;

    CodexMemoryExcerpt() = default;
    CodexMemoryExcerpt(QString id, QString title, QString text);

    QJsonObject toJson() const;
    // Throws JsonDecodeError: "id", "title" and "text" are required strings.
    static CodexMemoryExcerpt fromJson(const QJsonObject& object);

    friend bool operator==(const CodexMemoryExcerpt& a, const CodexMemoryExcerpt& b);
};
