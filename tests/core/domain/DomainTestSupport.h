#pragma once

#include "domain/DomainValidationError.h"
#include "support/IsoDate.h"
#include "support/Json.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtTest>

// Small helpers shared by the record tests.
namespace DomainTest {

inline QDateTime at(const char* iso) {
    const auto instant = IsoDate::parse(QString::fromLatin1(iso));
    if (!instant)
        qFatal("bad test instant %s", iso);
    return *instant;
}

// A fixed identifier per number, so that failures print stable values.
inline QUuid uuid(int n) {
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

inline QString repeated(const QString& unit, int count) {
    return unit.repeated(count);
}

// A family emoji: several code points, one character.
inline QString family() {
    return QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
}

inline const QStringList& codeNames() {
    static const QStringList names = {
        "invalidStageName",
        "invalidStageRange",
        "invalidTaskTitle",
        "invalidConfidence",
        "invalidVersion",
        "timeRelationMismatch",
        "dueAtRequired",
        "dueOnRequired",
        "timeLabelRequired",
        "forbiddenTimeField",
        "impreciseReminder",
        "invalidGoalTitle",
        "invalidProjectTitle",
        "invalidOutcome",
        "invalidSuccessCriteria",
        "invalidContextTitle",
        "contextBodyTooLong",
        "contextReasonTooLong",
        "captureReferenceRequired",
        "captureReferenceForbidden",
        "waitingForRequired",
        "waitingFieldsForbidden",
        "invalidResolvedAt",
        "focusTargetRequired",
        "invalidFocusDuration",
        "focusEndStateMismatch",
        "invalidReviewPeriod",
        "reviewCycleRequired",
        "reviewConfirmationMismatch",
        "selfRelation",
    };
    return names;
}

// "valid", or the name of the case that validate() throws.
template <typename R> QString outcome(const R& record) {
    try {
        record.validate();
        return QStringLiteral("valid");
    } catch (const DomainValidationError& e) {
        return codeNames().value(e.ordinal(), QStringLiteral("?"));
    }
}

// Writes the record as the data file would and reads it back.
template <typename R> R throughJson(const R& record) {
    const QByteArray bytes = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact);
    return R::fromJson(Json::parseObject(bytes));
}

// `object` with `key` replaced by `value`, or removed when `value` is undefined.
inline QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value) {
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

inline QJsonValue missing() {
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace DomainTest
