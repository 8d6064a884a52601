#pragma once

#include "support/EnumText.h"

#include <QString>

// The wire dialect of the user's model endpoint.
enum class ModelAPIProviderKind { openAICompatible, anthropic };

template <> struct EnumTable<ModelAPIProviderKind> {
    static constexpr std::array<std::pair<ModelAPIProviderKind, const char16_t*>, 2> cases{{
        {ModelAPIProviderKind::openAICompatible, u"openai_compatible"},
        {ModelAPIProviderKind::anthropic, u"anthropic"},
    }};
};

// The name the settings show; "Anthropic" is a brand and stays untranslated.
QString displayName(ModelAPIProviderKind kind);
