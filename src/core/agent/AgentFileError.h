#pragma once

#include <QString>

// The first fault found in an agent file, with the English description that
// the monitor's error texts carry. `Format` names the file's version key.
template <typename Format> class AgentFileError {
public:
    enum class Kind {
        invalidJSON,
        unsupportedVersion,
        missingField,
        invalidField,
        fieldTooLong,
        // The file holds JSON, but not one object.
        notAnObject,
        // A value of another JSON type than the field takes (`reason` names
        // the one it takes: "an integer", "a string").
        wrongType,
        emptyField,
        // A time not in the form read: RFC 3339 with a zone.
        invalidTime,
        // A manifest lists one task identifier twice (`text` holds it).
        duplicateTask,
    };

    static AgentFileError invalidJSON(const QString& message) { return {Kind::invalidJSON, message, {}, 0}; }
    static AgentFileError unsupportedVersion(qint64 version) {
        return {Kind::unsupportedVersion, {}, {}, version};
    }
    static AgentFileError missingField(const QString& key) { return {Kind::missingField, key, {}, 0}; }
    static AgentFileError invalidField(const QString& key, const QString& reason) {
        return {Kind::invalidField, key, reason, 0};
    }
    static AgentFileError fieldTooLong(const QString& key) { return {Kind::fieldTooLong, key, {}, 0}; }
    static AgentFileError notAnObject() { return {Kind::notAnObject, {}, {}, 0}; }
    static AgentFileError wrongType(const QString& key, const QString& expected) {
        return {Kind::wrongType, key, expected, 0};
    }
    static AgentFileError emptyField(const QString& key) { return {Kind::emptyField, key, {}, 0}; }
    static AgentFileError invalidTime(const QString& key) { return {Kind::invalidTime, key, {}, 0}; }
    static AgentFileError duplicateTask(const QString& taskID) { return {Kind::duplicateTask, taskID, {}, 0}; }

    Kind kind() const { return m_kind; }
    // The reader's message for invalidJSON, the key for the field cases.
    const QString& text() const { return m_text; }
    const QString& reason() const { return m_reason; }
    qint64 version() const { return m_version; }

    QString description() const {
        switch (m_kind) {
        case Kind::invalidJSON:
            return QStringLiteral("invalid JSON: ") + m_text;
        case Kind::unsupportedVersion:
            return QStringLiteral("unsupported ") + QString::fromUtf16(Format::versionKey) +
                   QStringLiteral(": ") + QString::number(m_version);
        case Kind::missingField:
            return QStringLiteral("missing required field: ") + m_text;
        case Kind::invalidField:
            return QStringLiteral("invalid field ") + m_text + QStringLiteral(": ") + m_reason;
        case Kind::fieldTooLong:
            return QStringLiteral("field too long: ") + m_text;
        case Kind::notAnObject:
            return QStringLiteral("not a JSON object");
        case Kind::wrongType:
            return QStringLiteral("wrong type for field ") + m_text + QStringLiteral(": must be ") + m_reason;
        case Kind::emptyField:
            return QStringLiteral("empty field: ") + m_text;
        case Kind::invalidTime:
            return QStringLiteral("invalid time in field ") + m_text +
                   QStringLiteral(": must be an RFC 3339 date-time with a zone, such as 2026-09-01T08:30:00Z");
        case Kind::duplicateTask:
            return QStringLiteral("duplicate taskID: ") + m_text;
        }
        return {};
    }

    friend bool operator==(const AgentFileError& a, const AgentFileError& b) {
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_reason == b.m_reason &&
               a.m_version == b.m_version;
    }

private:
    AgentFileError(Kind kind, QString text, QString reason, qint64 version)
        : m_kind(kind), m_text(std::move(text)), m_reason(std::move(reason)), m_version(version) {}

    Kind m_kind;
    QString m_text;
    QString m_reason;
    qint64 m_version;
};
