#pragma once

#include "domain/AmbrelObjectReference.h"

#include <QString>
#include <exception>
#include <optional>
#include <string>

// A refusal of the repository itself: an unreadable schema version or a
// check between records. No message texts; callers word their own.
class PersistenceError : public std::exception {
public:
    enum Code : int {
        unsupportedSchemaVersion = 0,
        relatedObjectNotFound,
        relatedObjectOwnerMismatch,
        relatedObjectCycleMismatch,
        activeGoalLimitExceeded,
        activeFocusAlreadyExists,
        nextActionProjectMismatch,
    };

    // For the cases without payload.
    explicit PersistenceError(Code code);
    static PersistenceError schemaVersion(qint64 version);
    static PersistenceError related(Code code, const AmbrelObjectReference& reference);

    Code code() const noexcept { return m_code; }
    // unsupportedSchemaVersion only.
    std::optional<qint64> version() const noexcept { return m_version; }
    // The three related-object cases only.
    std::optional<AmbrelObjectReference> reference() const noexcept { return m_reference; }

    static QString errorDomain() { return QStringLiteral("AmbrelPersistence.PersistenceError"); }
    QString description() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const PersistenceError& a, const PersistenceError& b) noexcept {
        return a.m_code == b.m_code && a.m_version == b.m_version && a.m_reference == b.m_reference;
    }

private:
    Code m_code;
    std::optional<qint64> m_version;
    std::optional<AmbrelObjectReference> m_reference;
    std::string m_what;
};
