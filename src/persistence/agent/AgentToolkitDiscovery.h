#pragma once

#include "agent/DiscoveredAgentTool.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Finds which known agent tools are installed: a command-line program in the
// search path or a tool's fixed folders, else a desktop entry in the
// application folders. It only looks at file metadata; it never starts or
// reads anything. Only absolute folders are searched, so a relative PATH entry
// cannot make a file of the working folder count as a tool.
class AgentToolkitDiscovery {
public:
    struct KnownTool {
        QString name;
        QString displayName;
        QStringList commandAliases;
        // File names of the tool's desktop entries, tried in order.
        QStringList appBundles;
        QStringList extraDirectories;

        KnownTool(QString name, QString displayName, QStringList commandAliases, QStringList appBundles = {},
                  QStringList extraDirectories = defaultExtraDirectories());
    };

    static QStringList defaultExtraDirectories();
    static const QList<KnownTool>& knownTools();
    // The XDG application folders, user's own first.
    static const QStringList& defaultAppBundleDirectories();

    // An absent list means PATH of the environment, or the default
    // application folders. Tools come in the order of knownTools().
    static QList<DiscoveredAgentTool>
    discover(const std::optional<QStringList>& searchPaths = std::nullopt,
             const std::optional<QStringList>& appBundleDirectories = std::nullopt);
    static std::optional<DiscoveredAgentTool>
    locate(const QString& name, const std::optional<QStringList>& searchPaths = std::nullopt,
           const std::optional<QStringList>& appBundleDirectories = std::nullopt);

private:
    struct ExecutableHit {
        QString path;
        QString alias;
    };
    static std::optional<ExecutableHit> firstExistingExecutable(const QStringList& aliases,
                                                                const QStringList& searchPaths,
                                                                const QStringList& extraDirectories);
    static std::optional<QString> firstExistingAppBundle(const QStringList& bundleNames,
                                                         const QStringList& directories);
    static bool isExecutableFile(const QString& path);
};
