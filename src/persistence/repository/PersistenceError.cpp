/*
 * Builds repository errors from a code, with a version or an object reference added by the factory
 * functions.
 */
#include "repository/PersistenceError.h"

PersistenceError::PersistenceError(Code code) : m_code(code) {
    // Stored now so that what(), which may not throw, only returns a pointer.
    m_what = description().toStdString();
}

PersistenceError PersistenceError::schemaVersion(qint64 version) {
    PersistenceError e(unsupportedSchemaVersion);
    e.m_version = version;
    return e;
}

PersistenceError PersistenceError::related(Code code, const AmbrelObjectReference& reference) {
    PersistenceError e(code);
    e.m_reference = reference;
    return e;
}

QString PersistenceError::description() const {
    return QStringLiteral("The operation couldn’t be completed. (%1 error %2.)")
        .arg(errorDomain())
        .arg(int(m_code));
}
