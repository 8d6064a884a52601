/*
 * Builds the message during construction, so what() only returns a stored string, which stays
 * empty if building it throws.
 */
#include "DomainValidationError.h"

DomainValidationError::DomainValidationError(Code code) noexcept : m_code(code) {
    try {
        m_what = description().toStdString();
    } catch (...) {
    }
}

QString DomainValidationError::description() const {
    return QStringLiteral("The operation couldn’t be completed. (%1 error %2.)")
        .arg(errorDomain())
        .arg(ordinal());
}
