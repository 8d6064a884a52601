/*
 * Looks for a fixed table of agent tools on this machine and reports where each one found lies. A
 * discovery run first reduces the search folders and the desktop entry folders to absolute paths,
 * then walks the table once. For each tool it looks for an executable, and only when there is none
 * does it try the tool's desktop entries. The lookup by name runs the same discovery and picks
 * from its result. Nothing found is kept between calls, so each call asks the file system again;
 * only the tables are static.
 */
#include "agent/AgentToolkitDiscovery.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool isAbsolute(const QString& folder) {
    return folder.startsWith(u'/');
}

// Without a trailing slash, so that appending "/.local/bin" gives no double slash. A home of "/"
// becomes empty for the same reason: "~/.local/bin" then expands to "/.local/bin".
QString homeFolder() {
    QString home = QDir::homePath();
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    return home == u"/" ? QString() : home;
}

// "~" and "~/…" stand for the home folder; "~user" forms are left as they
// are and so end up skipped as relative.
QString expandTilde(const QString& folder, const QString& home) {
    if (folder == u"~")
        return home;
    // Dropping only the tilde keeps the slash as the separator: "~/.codex" with home "/home/u"
    // gives "/home/u/.codex".
    if (folder.startsWith(u"~/"))
        return home + folder.mid(1);
    return folder;
}

// Keeps the order, which is the search priority, and any duplicates.
QStringList absoluteOnly(const QStringList& folders) {
    QStringList out;
    for (const QString& folder : folders)
        if (isAbsolute(folder))
            out.append(folder);
    return out;
}

QStringList expandedAbsolute(const QStringList& folders) {
    const QString home = homeFolder();
    QStringList out;
    for (const QString& folder : folders) {
        const QString expanded = expandTilde(folder, home);
        if (isAbsolute(expanded))
            out.append(expanded);
    }
    return out;
}

// An unset PATH gives no folders. Empty entries, which a shell reads as the current folder, are
// dropped: "/usr/bin::/bin" gives two folders.
QStringList environmentSearchPaths() {
    if (!qEnvironmentVariableIsSet("PATH"))
        return {};
    return qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
}

// stat follows links, so a link to a desktop entry counts, while a dangling link or a folder does
// not.
bool isRegularFile(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

AgentToolkitDiscovery::KnownTool::KnownTool(QString name, QString displayName, QStringList commandAliases,
                                            QStringList appBundles, QStringList extraDirectories)
    : name(std::move(name)), displayName(std::move(displayName)), commandAliases(std::move(commandAliases)),
      appBundles(std::move(appBundles)), extraDirectories(std::move(extraDirectories)) {}

// The tilde stays in the text here and is expanded at lookup, in firstExistingExecutable.
QStringList AgentToolkitDiscovery::defaultExtraDirectories() {
    return {QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/homebrew/bin"),
            QStringLiteral("~/.local/bin")};
}

// The order here is the order of the discovered tools, and the order of aliases and desktop
// entries within a tool sets which is tried first. Names must stay unique, since locate returns
// the first match.
const QList<AgentToolkitDiscovery::KnownTool>& AgentToolkitDiscovery::knownTools() {
    static const QList<KnownTool> tools{
        {u"codex"_s,
         u"Codex CLI"_s,
         {u"codex"_s},
         {},
         {u"~/.codex"_s, u"/usr/local/bin"_s, u"/opt/homebrew/bin"_s, u"~/.local/bin"_s}},
        {u"claude"_s, u"Claude Code"_s, {u"claude"_s}},
        {u"gemini"_s, u"Gemini CLI"_s, {u"gemini"_s}},
        {u"aider"_s, u"Aider"_s, {u"aider"_s}},
        {u"cursor-agent"_s, u"Cursor Agent"_s, {u"cursor-agent"_s}},
        {u"opencode"_s, u"OpenCode"_s, {u"opencode"_s}},
        {u"qwen"_s, u"Qwen Code"_s, {u"qwen"_s}},
        {u"gh"_s,
         u"GitHub CLI (Copilot)"_s,
         {u"gh"_s},
         {},
         {u"/usr/local/bin"_s, u"/opt/homebrew/bin"_s, u"/usr/bin"_s}},
        {u"workbuddy"_s, u"WorkBuddy"_s, {u"workbuddy"_s, u"wb"_s}, {u"workbuddy.desktop"_s}},
        {u"doubao"_s, u"豆包 (Doubao)"_s, {u"doubao"_s}, {u"doubao.desktop"_s}},
        {u"trae"_s, u"Trae"_s, {u"trae"_s}, {u"trae.desktop"_s, u"trae-cn.desktop"_s}},
        {u"coze"_s,
         u"扣子 Coze"_s,
         {u"coze"_s, u"coze-studio"_s},
         {u"coze-studio.desktop"_s, u"coze.desktop"_s}},
        {u"openclaw"_s, u"OpenClaw"_s, {u"openclaw"_s, u"clawdbot"_s, u"moltbot"_s}},
    };
    return tools;
}

const QStringList& AgentToolkitDiscovery::defaultAppBundleDirectories() {
    static const QStringList folders{
        u"~/.local/share/applications"_s,
        u"/usr/local/share/applications"_s,
        u"/usr/share/applications"_s,
        u"/var/lib/flatpak/exports/share/applications"_s,
        u"~/.local/share/flatpak/exports/share/applications"_s,
        u"/var/lib/snapd/desktop/applications"_s,
    };
    return folders;
}

// An absent list selects the defaults, but an empty one is taken as given: with empty search
// paths, only a tool's extra directories are searched for executables. Each tool yields at most
// one result.
QList<DiscoveredAgentTool>
AgentToolkitDiscovery::discover(const std::optional<QStringList>& searchPaths,
                                const std::optional<QStringList>& appBundleDirectories) {
    // Search folders are never tilde-expanded, so "~/bin" counts as relative.
    const QStringList folders = absoluteOnly(searchPaths ? *searchPaths : environmentSearchPaths());
    const QStringList appFolders =
        expandedAbsolute(appBundleDirectories ? *appBundleDirectories : defaultAppBundleDirectories());

    QList<DiscoveredAgentTool> tools;
    for (const KnownTool& known : knownTools()) {
        if (const auto hit = firstExistingExecutable(known.commandAliases, folders, known.extraDirectories)) {
            tools.append(DiscoveredAgentTool(known.name, known.displayName, hit->path, AgentToolKind::cli));
        } else if (const auto entry = firstExistingAppBundle(known.appBundles, appFolders)) {
            tools.append(DiscoveredAgentTool(known.name, known.displayName, *entry, AgentToolKind::app));
        }
    }
    return tools;
}

// Runs a full discovery even for one name. The match is exact and on the table's name, not on an
// alias: "wb" finds nothing, "workbuddy" does.
std::optional<DiscoveredAgentTool>
AgentToolkitDiscovery::locate(const QString& name, const std::optional<QStringList>& searchPaths,
                              const std::optional<QStringList>& appBundleDirectories) {
    for (const DiscoveredAgentTool& tool : discover(searchPaths, appBundleDirectories))
        if (tool.name == name)
            return tool;
    return std::nullopt;
}

std::optional<AgentToolkitDiscovery::ExecutableHit>
AgentToolkitDiscovery::firstExistingExecutable(const QStringList& aliases, const QStringList& searchPaths,
                                               const QStringList& extraDirectories) {
    // Alias before folder: an earlier alias wins even when a later one lies
    // in an earlier folder. The whole search path comes before the extras.
    for (const QString& alias : aliases)
        for (const QString& folder : searchPaths) {
            // With folders /a and /b, /a/coze-studio and /b/coze give /b/coze, because "coze" is
            // tried in both folders first.
            const QString candidate = folder + u'/' + alias;
            if (isExecutableFile(candidate))
                return ExecutableHit{candidate, alias};
        }
    // Reached only when no alias is in the search path, so a later alias there beats the first
    // alias here.
    const QStringList extras = expandedAbsolute(extraDirectories);
    for (const QString& alias : aliases)
        for (const QString& folder : extras) {
            const QString candidate = folder + u'/' + alias;
            if (isExecutableFile(candidate))
                return ExecutableHit{candidate, alias};
        }
    return std::nullopt;
}

std::optional<QString> AgentToolkitDiscovery::firstExistingAppBundle(const QStringList& bundleNames,
                                                                     const QStringList& directories) {
    // Folder before name: the user's own entries shadow the system's.
    for (const QString& folder : directories)
        for (const QString& name : bundleNames) {
            // A trae-cn.desktop in the first folder wins over a trae.desktop in the second, the
            // reverse of the alias rule for executables.
            const QString candidate = folder + u'/' + name;
            if (isRegularFile(candidate))
                return candidate;
        }
    return std::nullopt;
}

bool AgentToolkitDiscovery::isExecutableFile(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    // Folders are ruled out first because for them X_OK means permission to enter, which would let
    // a folder named like a tool pass.
    if (::stat(encoded.constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return ::access(encoded.constData(), X_OK) == 0;
}
