/*
 * Hands a task's text to an agent tool, either as one argument of a program run in a terminal or
 * by way of the clipboard for a desktop application. Both ways pass the text through mendedText
 * first. The terminal way tries candidates in order and takes the first that resolves to an
 * executable. Processes are started detached, so a result tells at most that the terminal started,
 * not how the tool fared.
 */
#include "platform/AgentToolLauncher.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace {

// How each terminal takes the command that follows.
struct Terminal {
    const char* program;
    const char* commandFlag;
};

constexpr Terminal knownTerminals[] = {
    {"gnome-terminal", "--"},
    {"konsole", "-e"},
    {"xfce4-terminal", "-x"},
    {"xterm", "-e"},
};

// Tools whose option parsers end options at "--", so a title starting with
// "-" cannot turn into an option.
bool acceptsEndOfOptions(const QString& toolName) {
    // The names are compared exactly, case included; for any other tool the text follows the path
    // with no marker between them.
    return toolName == u"codex" || toolName == u"claude" || toolName == u"gemini";
}

} // namespace

QString AgentToolLauncher::mendedText(const QString& text) {
    QString mended;
    mended.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Only the control character itself goes: ESC followed by "[31m" leaves the plain text
        // "[31m". Carriage returns are dropped too.
        if ((u < 0x20 && u != u'\n' && u != u'\t') || u == 0x7f)
            continue;
        mended.append(c);
    }
    return mended;
}

std::optional<AgentToolLauncher::Command> AgentToolLauncher::terminalCommand(const QString& toolName,
                                                                              const QString& toolPath,
                                                                              const QString& text) {
    QStringList toolArguments{toolPath};
    if (acceptsEndOfOptions(toolName))
        toolArguments.append(QStringLiteral("--"));
    toolArguments.append(mendedText(text));

    // $TERMINAL and x-terminal-emulator both take "-e program arguments…".
    const QByteArray preferred = qgetenv("TERMINAL");
    // Parallel lists: flags[i] belongs to programs[i], so every append to one needs its partner in
    // the other.
    QStringList programs;
    QStringList flags;
    if (!preferred.isEmpty()) {
        // The whole value counts as one program name or path; if it doesn't resolve, the loop
        // below moves on to the next candidate.
        programs.append(QString::fromLocal8Bit(preferred));
        flags.append(QStringLiteral("-e"));
    }
    programs.append(QStringLiteral("x-terminal-emulator"));
    flags.append(QStringLiteral("-e"));
    for (const Terminal& terminal : knownTerminals) {
        programs.append(QString::fromLatin1(terminal.program));
        flags.append(QString::fromLatin1(terminal.commandFlag));
    }

    for (qsizetype i = 0; i < programs.size(); ++i) {
        const QString found = QFileInfo(programs[i]).isAbsolute() ? programs[i]
                                                                   : QStandardPaths::findExecutable(programs[i]);
        if (found.isEmpty() || !QFileInfo(found).isExecutable())
            continue;
        // For konsole and claude this gives: konsole -e <tool path> -- <text>.
        return Command{found, QStringList{flags[i]} + toolArguments};
    }
    return std::nullopt;
}

bool AgentToolLauncher::launchInTerminal(const DiscoveredAgentTool& tool, const QString& text) {
    const std::optional<Command> command = terminalCommand(tool.name, tool.path, text);
    return command && QProcess::startDetached(command->program, command->arguments);
}

void AgentToolLauncher::launchApplication(const DiscoveredAgentTool& tool, const QString& text) {
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QClipboard* clipboard = application->clipboard())
            clipboard->setText(mendedText(text));
    }
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    // Only a failure to start gio leads to the fallback; its exit code is not seen.
    if (!gio.isEmpty() && QProcess::startDetached(gio, {QStringLiteral("launch"), tool.path}))
        return;
    const QString gtkLaunch = QStandardPaths::findExecutable(QStringLiteral("gtk-launch"));
    // gtk-launch wants the entry's name, not its path. completeBaseName cuts at the last dot, so
    // "org.example.App.desktop" gives "org.example.App", where baseName would give "org".
    if (!gtkLaunch.isEmpty())
        QProcess::startDetached(gtkLaunch, {QFileInfo(tool.path).completeBaseName()});
}
