/*
 * Builds the what() text once from m_detail, since detail is moved from.
 */
#include "engines/ModelAPITransportError.h"

ModelAPITransportError::ModelAPITransportError(Code code, QString detail)
    : m_code(code), m_detail(std::move(detail)) {
    m_what = QStringLiteral("ModelAPITransportError %1: %2").arg(int(code)).arg(m_detail).toStdString();
}
