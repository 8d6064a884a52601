/*
 * Gives what() the code's name from a table built once and kept, so the returned pointer stays
 * valid.
 */
#include "planning/CodexCapturePlanValidationError.h"

const char* CodexCapturePlanValidationError::what() const noexcept {
    static const auto names = [] {
        std::array<QByteArray, 12> out;
        for (const auto& [code, text] : EnumTable<Code>::cases)
            out[code] = QString::fromUtf16(text).toLatin1();
        return out;
    }();
    return names[m_code].constData();
}
