#pragma once

#include "support/EnumText.h"

#include <QString>

// Whether a capture engine can be used now; the store shows the label.
enum class CaptureCandidateProviderAvailability { available, executableMissing, loggedOut, notConfigured, unavailable };

template <> struct EnumTable<CaptureCandidateProviderAvailability> {
    static constexpr std::array<std::pair<CaptureCandidateProviderAvailability, const char16_t*>, 5> cases{{
        {CaptureCandidateProviderAvailability::available, u"available"},
        {CaptureCandidateProviderAvailability::executableMissing, u"executableMissing"},
        {CaptureCandidateProviderAvailability::loggedOut, u"loggedOut"},
        {CaptureCandidateProviderAvailability::notConfigured, u"notConfigured"},
        {CaptureCandidateProviderAvailability::unavailable, u"unavailable"},
    }};
};

// The state's text in the current interface language.
QString label(CaptureCandidateProviderAvailability availability);
