#pragma once

#include "engines/ModelAPIProviderKind.h"

#include <QString>
#include <optional>

// The model endpoint form's contents between the settings window and the
// store. A draft the store hands out never carries the key.
struct ModelAPIDraft {
    ModelAPIProviderKind kind = ModelAPIProviderKind::openAICompatible;
    QString baseURL;
    QString model;
    std::optional<QString> apiKey;
    // Whether the keyring holds a key; a form it refused may have none.
    bool keyStored = true;

    friend bool operator==(const ModelAPIDraft&, const ModelAPIDraft&) = default;
};
