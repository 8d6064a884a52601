/*
 * Builds one tool record, moving the by-value strings into its fields without copying.
 */
#include "agent/DiscoveredAgentTool.h"

#include <utility>

DiscoveredAgentTool::DiscoveredAgentTool(QString name, QString displayName, QString path, AgentToolKind kind)
    : name(std::move(name)), displayName(std::move(displayName)), path(std::move(path)), kind(kind) {}
