// Handing a task to an agent tool: a terminal for a command-line tool, the
// clipboard and the desktop entry for an application.
#include "language/Localization.h"
#include "platform/AgentToolLauncher.h"
#include "stores/AmbrelStore.h"

// Looks the task up by id, settles on one discovered tool, and passes the task's text to it
// through the application or terminal launcher; an unknown id ends quietly, while a missing tool
// or failed terminal start sets an error message.
void AmbrelStore::launchAgentForTask(const QUuid& taskID) {
    const auto task = std::find_if(m_tasks.cbegin(), m_tasks.cend(), [&](const AmbrelTask& t) { return t.id == taskID; });
    if (task == m_tasks.cend())
        return;
    // A preferred name wins even if discovery did not find it; the first tool stands in only when
    // no name is set.
    const std::optional<QString> name = m_preferredAgentName ? m_preferredAgentName
                                        : m_discoveredAgentTools.isEmpty()
                                            ? std::nullopt
                                            : std::optional<QString>(m_discoveredAgentTools.first().name);
    const auto tool = std::find_if(m_discoveredAgentTools.cbegin(), m_discoveredAgentTools.cend(),
                                   [&](const DiscoveredAgentTool& t) { return name && t.name == *name; });
    // Reached with an empty list or a preferred name that matches no tool.
    if (tool == m_discoveredAgentTools.cend()) {
        setErrorMessage(L(QStringLiteral("未发现本机 Agent 工具（codex / claude / WorkBuddy / 豆包 等）。")));
        return;
    }
    // Title "A" with note "B" gives "A", a newline, then "B".
    const QString text = task->note ? task->title + u'\n' + *task->note : task->title;
    if (tool->kind == AgentToolKind::app) {
        AgentToolLauncher::launchApplication(*tool, text);
        return;
    }
    // Only this branch reports a failed start.
    if (!AgentToolLauncher::launchInTerminal(*tool, text)) {
        qCCritical(logger, "launch agent failed: %s",
                   qUtf8Printable(QStringLiteral("no terminal emulator could start ") + tool->path));
        setErrorMessage(L(QStringLiteral("唤起 Agent 失败，请手动在终端运行。")));
    }
}
