#pragma once

#include <QString>

// The first fault found in an agent file, with the English description that
// the monitor's error texts carry. `Format` names the file's version key.
template <typename Format> class AgentFileError {
public:
    enum class Kind { invalidJSON, unsupportedVersion, missingField, invalidField, fieldTooLong };

    static AgentFileError invalidJSON(const QString& message) { return {Kind::invalidJSON, message, {}, 0}; }
    static AgentFileError unsupportedVersion(qint64 version) {
        return {Kind::unsupportedVersion, {}, {}, version};
    }
    static AgentFileError missingField(const QString& key) { return {Kind::missingField, key, {}, 0}; }
    static AgentFileError invalidField(const QString& key, const QString& reason) {
        return {Kind::invalidField, key, reason, 0};
    }
    static AgentFileError fieldTooLong(const QString& key) { return {Kind::fieldTooLong, key, {}, 0}; }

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
