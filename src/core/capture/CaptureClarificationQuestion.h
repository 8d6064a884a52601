#pragma once

namespace Json {
class Reader;
}

#include <QJsonObject>
#include <QString>

// One question a model asks before it splits a capture. The answer is kept
// under `id` in the capture's answer map.
struct CaptureClarificationQuestion {
    QString id;
    QString question;
    QString whyNeeded;

    CaptureClarificationQuestion() = default;
    CaptureClarificationQuestion(QString id, QString question, QString whyNeeded);

    QJsonObject toJson() const;
    // Throws JsonDecodeError: all three keys are required strings.
    static CaptureClarificationQuestion fromJson(const QJsonObject& object);
    static CaptureClarificationQuestion fromJson(Json::Reader& reader);

    friend bool operator==(const CaptureClarificationQuestion& a, const CaptureClarificationQuestion& b);
};
