#pragma once

#include "agent/DiscoveredAgentTool.h"

#include <QString>
#include <QStringList>
#include <optional>

// Starts an agent tool with a task's text. Programs always get an argument
// list, never a shell string, so nothing in the text is interpreted.
class AgentToolLauncher {
public:
    struct Command {
        QString program;
        QStringList arguments;
        friend bool operator==(const Command&, const Command&) = default;
    };

    // The text without C0 control characters other than line feed and tab,
    // and without DEL: a title from an agent file must not drive a terminal.
    static QString mendedText(const QString& text);

    // The desktop's terminal running `toolPath` with the text as one argument:
    // $TERMINAL, x-terminal-emulator, then known terminals; none when no
    // terminal is installed.
    static std::optional<Command> terminalCommand(const QString& toolName, const QString& toolPath,
                                                  const QString& text);
    // Starts the terminal without waiting for it; false when none could start.
    static bool launchInTerminal(const DiscoveredAgentTool& tool, const QString& text);

    // Puts the text on the clipboard, then opens the desktop entry with
    // `gio launch`, else `gtk-launch`. Failures are silent.
    static void launchApplication(const DiscoveredAgentTool& tool, const QString& text);
};
