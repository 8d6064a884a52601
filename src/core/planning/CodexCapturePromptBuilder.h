#pragma once

#include "capture/AmbrelCapture.h"
#include "planning/CaptureCandidateProviderContext.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

// What a model is told for one capture: the instruction text with the input
// JSON, and (for local Codex only) the output JSON Schema. Pure; any thread.
namespace CodexCapturePromptBuilder {

// The fixed instruction text; every line ends with a line feed, the last
// being the marker after which the input JSON starts.
QString instructions();

// The instruction text followed directly by the input JSON (canonical form,
// no trailing newline). Reads only the capture's raw text; the answers and
// round come from the arguments. Projects and goals are listed by identifier.
QString prompt(const AmbrelCapture& capture, const CaptureCandidateProviderContext& context,
               const QMap<QString, QString>& answers, qint64 round);

// The plan's JSON Schema (draft 2020-12), rebuilt on every call.
QJsonObject schema();
// schema() in canonical form (sorted keys, compact).
QByteArray outputSchemaData();

// Building blocks of the schema; each call returns a fresh value.
QJsonObject stringSchema(int maxLength);
QJsonObject objectSchema(const QStringList& required, const QJsonObject& properties);
QJsonObject nullableString();
QJsonObject nullableString(int maxLength);
QJsonObject numberSchema();
QJsonObject nullOnly();
QJsonObject dateTimeString();
QJsonObject nullableDateTime();
QJsonObject dateOnlyString();
QJsonObject enumString(const QStringList& values);
QJsonObject domainEnum();
QJsonObject priorityEnum();
QJsonObject timeEvidenceArray();
QJsonObject timeFieldsVariant(const QStringList& precision, const QStringList& relations, const QJsonObject& dueAt,
                              const QJsonObject& dueOn, const QJsonObject& timeLabel, const QJsonObject& remindAt);
QJsonObject taskFieldsSchema();
QJsonObject waitingFieldsSchema();
QJsonObject objectVariant(const QStringList& types, int titleLimit, int bodyLimit);

} // namespace CodexCapturePromptBuilder
