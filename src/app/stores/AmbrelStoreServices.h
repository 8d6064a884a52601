#pragma once

#include "planning/CaptureCandidateProvider.h"
#include "support/Clock.h"
#include "support/Settings.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// What the store takes from its surroundings. The application leaves every
// field empty and gets the real ones; tests and benchmarks set their own.
struct AmbrelStoreServices {
    // Empty: QSettings ("kavrin", "Ambrel").
    std::shared_ptr<Settings> settings;
    // Empty: the system clock.
    std::shared_ptr<const Clock> clock;
    // Empty: AmbrelStore::storeURL().
    std::optional<QString> dataFileLocation;
    // Empty: the process arguments.
    std::optional<QStringList> arguments;
    // Empty: the local Codex engine with its default settings.
    std::shared_ptr<CaptureCandidateProvider> captureCandidateProvider;
    // Empty: the model endpoint engine on the configuration in the keychain.
    std::shared_ptr<CaptureCandidateProvider> customAPIProvider;
};
