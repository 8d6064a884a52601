#pragma once

#include "engines/SecretStore.h"
#include "platform/NotificationCenter.h"
#include "support/Clock.h"
#include "support/Settings.h"

#include <QString>
#include <QStringList>
#include <chrono>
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
    // Empty: the desktop's notification service on the session bus.
    std::shared_ptr<NotificationCenter> notificationCenter;
    // Where the model endpoint's configuration is kept. Empty: the desktop's
    // Secret Service.
    std::shared_ptr<SecretStore> secrets;
    // How long one request to the model endpoint may take, from its send.
    // Empty: the engine's own deadline.
    std::optional<std::chrono::milliseconds> modelEndpointDeadline;
    // How long changes from the sync folder wait to be written together
    // (AgentWriteGroup). Empty: written as they come; the application sets
    // AgentWriteGroup::defaultInterval.
    std::optional<std::chrono::milliseconds> agentWriteInterval;
    // With it, that interval is the shortest: it grows with the data file's
    // size, to the time the file takes at this many bytes a second, up to
    // agentWriteLongestInterval (AgentWriteGroup::defaultLongestInterval
    // when empty). Empty: the interval stays as given.
    std::optional<qint64> agentWriteBytesPerSecond;
    std::optional<std::chrono::milliseconds> agentWriteLongestInterval;
};
