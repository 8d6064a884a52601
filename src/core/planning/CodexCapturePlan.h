#pragma once

#include "planning/CodexClarificationQuestion.h"
#include "planning/CodexNewProjectPlan.h"
#include "planning/CodexObjectPlan.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// A model's answer for one capture. Reading checks only the shape (keys and
// JSON types, no conversions); every limit and cross-check is the validator's.
struct CodexCapturePlan {
    // Far above any plan the validator would accept; a longer reply is not read.
    static constexpr qsizetype maximumDocumentBytes = 8 * 1024 * 1024;

    QString schemaVersion = QStringLiteral("1.0");
    bool needsClarification = false;
    QList<CodexClarificationQuestion> clarificationQuestions;
    QList<CodexNewProjectPlan> newProjects;
    QList<CodexObjectPlan> objects;

    CodexCapturePlan(bool needsClarification, QList<CodexClarificationQuestion> clarificationQuestions = {},
                     QList<CodexNewProjectPlan> newProjects = {}, QList<CodexObjectPlan> objects = {},
                     QString schemaVersion = QStringLiteral("1.0"));

    QJsonObject toJson() const;
    // Throws JsonDecodeError; the first failure anywhere fails the whole plan.
    static CodexCapturePlan fromJson(const QJsonObject& object);
    // The model's reply text: one JSON object, at most maximumDocumentBytes.
    // Throws JsonDecodeError for anything else (malformed, too deep, too big).
    static CodexCapturePlan fromJsonBytes(const QByteArray& bytes);

    friend bool operator==(const CodexCapturePlan&, const CodexCapturePlan&) = default;
};
