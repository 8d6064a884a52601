/*
 * Converts a plan to and from JSON. fromJsonBytes() checks the size, parses, and hands the object
 * to fromJson(), which reads each key in turn and each array through the element type's own
 * fromJson(). toJson() writes the same five keys, so a key renamed in one must be renamed in the
 * other.
 */
#include "planning/CodexCapturePlan.h"

#include "support/Json.h"

#include <QJsonArray>

namespace {

// An element that is not an object, or that its type cannot read, throws out of the loop, so no
// partly filled list is returned.
template <typename T> QList<T> readArray(const QJsonObject& o, const QString& key) {
    const QJsonArray array = Json::requiredArray(o, key);
    QList<T> out;
    out.reserve(array.size());
    for (const QJsonValue& element : array)
        out.append(T::fromJson(Json::toObject(element, key)));
    return out;
}

template <typename T> QJsonArray writeArray(const QList<T>& values) {
    QJsonArray out;
    for (const T& value : values)
        out.append(value.toJson());
    return out;
}

} // namespace

CodexCapturePlan::CodexCapturePlan(bool needsClarification, QList<CodexClarificationQuestion> clarificationQuestions,
                                   QList<CodexNewProjectPlan> newProjects, QList<CodexObjectPlan> objects,
                                   QString schemaVersion)
    : schemaVersion(std::move(schemaVersion)), needsClarification(needsClarification),
      clarificationQuestions(std::move(clarificationQuestions)), newProjects(std::move(newProjects)),
      objects(std::move(objects)) {}

QJsonObject CodexCapturePlan::toJson() const {
    QJsonObject o;
    Json::put(o, QStringLiteral("schema_version"), schemaVersion);
    Json::put(o, QStringLiteral("needs_clarification"), needsClarification);
    Json::put(o, QStringLiteral("clarification_questions"), writeArray(clarificationQuestions));
    Json::put(o, QStringLiteral("new_projects"), writeArray(newProjects));
    Json::put(o, QStringLiteral("objects"), writeArray(objects));
    return o;
}

CodexCapturePlan CodexCapturePlan::fromJson(const QJsonObject& o) {
    // Named locals fix the reading order, and with it which failure is reported first; constructor
    // arguments could be evaluated in another order.
    QString version = Json::requiredString(o, QStringLiteral("schema_version"));
    const bool needsClarification = Json::requiredBool(o, QStringLiteral("needs_clarification"));
    auto questions = readArray<CodexClarificationQuestion>(o, QStringLiteral("clarification_questions"));
    auto projects = readArray<CodexNewProjectPlan>(o, QStringLiteral("new_projects"));
    auto objects = readArray<CodexObjectPlan>(o, QStringLiteral("objects"));
    return CodexCapturePlan(needsClarification, std::move(questions), std::move(projects), std::move(objects),
                            std::move(version));
}

CodexCapturePlan CodexCapturePlan::fromJsonBytes(const QByteArray& bytes) {
    // Comes before parsing so an oversized reply costs no parse; exactly 8,388,608 bytes still
    // passes.
    if (bytes.size() > maximumDocumentBytes)
        throw JsonDecodeError(QStringLiteral("the plan is too large"));
    return fromJson(Json::parseObject(bytes));
}
