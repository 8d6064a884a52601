#pragma once

#include "agent/AgentToolKind.h"

#include <QString>

// One installed agent tool. `path` is the executable for a command-line tool
// and the desktop entry file for an app.
struct DiscoveredAgentTool {
    QString name;
    QString displayName;
    QString path;
    AgentToolKind kind = AgentToolKind::cli;

    DiscoveredAgentTool(QString name, QString displayName, QString path,
                        AgentToolKind kind = AgentToolKind::cli);

    // A discovery result holds at most one tool per name.
    const QString& id() const { return name; }

    friend bool operator==(const DiscoveredAgentTool& a, const DiscoveredAgentTool& b) = default;
};
