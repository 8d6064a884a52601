#include "agent/AgentToolkitDiscovery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// Every test builds its own tree: a fake home, bin folders and application
// folders. The fixed folders (/usr/local/bin, /usr/bin) are real, so checks
// that something is not found only rule out our own files.
class TestAgentToolkitDiscovery : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QByteArray m_savedHome;
    QByteArray m_savedPath;
    bool m_hadPath = false;
    QString m_savedCwd;

    QString root() const { return m_root->path(); }
    QString home() const { return root() + u"/home"_s; }

    QString makeFile(const QString& path, QFileDevice::Permissions permissions) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot create %s", qPrintable(path));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(permissions);
        return path;
    }
    QString makeExecutable(const QString& path) {
        return makeFile(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString makeEntry(const QString& path) {
        return makeFile(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // The tool only counts when it is one of ours; a tool installed on the
    // machine in a fixed folder is not the one a test placed.
    bool foundOurs(const QString& name, const std::optional<QStringList>& paths,
                   const std::optional<QStringList>& apps) {
        const auto tool = AgentToolkitDiscovery::locate(name, paths, apps);
        return tool && tool->path.startsWith(root());
    }

private slots:
    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        QDir().mkpath(home());
        m_savedHome = qgetenv("HOME");
        m_hadPath = qEnvironmentVariableIsSet("PATH");
        m_savedPath = qgetenv("PATH");
        m_savedCwd = QDir::currentPath();
        qputenv("HOME", home().toLocal8Bit());
    }

    void cleanup() {
        qputenv("HOME", m_savedHome);
        if (m_hadPath)
            qputenv("PATH", m_savedPath);
        else
            qunsetenv("PATH");
        QDir::setCurrent(m_savedCwd);
        m_root.reset();
    }

    void knownToolsTable() {
        const auto& tools = AgentToolkitDiscovery::knownTools();
        QCOMPARE(tools.size(), 13);
        QCOMPARE(tools.first().extraDirectories, QStringList({u"~/.codex"_s, u"/usr/local/bin"_s,
                                                              u"/opt/homebrew/bin"_s, u"~/.local/bin"_s}));
        QCOMPARE(tools[7].name, u"gh"_s);
        QVERIFY(!tools[7].extraDirectories.contains(u"~/.local/bin"_s));
        QCOMPARE(tools[1].extraDirectories, AgentToolkitDiscovery::defaultExtraDirectories());
        for (const auto& tool : tools)
            for (const QString& entry : tool.appBundles)
                QVERIFY2(entry.endsWith(u".desktop"_s), qPrintable(entry));
    }

    void environmentPathSkipsEmptyAndRelativePieces() {
        const QString a = root() + u"/a"_s;
        const QString b = root() + u"/b"_s;
        QDir().mkpath(a);
        const QString claude = makeExecutable(b + u"/claude"_s);
        // Relative entries that would resolve from the working folder.
        QDir::setCurrent(root());
        makeExecutable(root() + u"/bin/gemini"_s);
        makeExecutable(root() + u"/~/bin/aider"_s);
        makeExecutable(root() + u"/qwen"_s);
        qputenv("PATH", (a + u"::"_s + b + u":.:bin:~/bin:"_s).toLocal8Bit());

        const auto tool = AgentToolkitDiscovery::locate(u"claude"_s, std::nullopt, QStringList{});
        QVERIFY(tool);
        QCOMPARE(tool->path, claude);
        QCOMPARE(tool->kind, AgentToolKind::cli);
        for (const QString& name : {u"gemini"_s, u"aider"_s, u"qwen"_s})
            QVERIFY2(!foundOurs(name, std::nullopt, QStringList{}), qPrintable(name));
        // A given list is held to the same rule.
        QVERIFY(!foundOurs(u"gemini"_s, QStringList{u"bin"_s}, QStringList{}));
    }

    void unsetPathLeavesExtraAndAppFolders() {
        qunsetenv("PATH");
        const QString claude = makeExecutable(home() + u"/.local/bin/claude"_s);
        const QString doubao = makeEntry(home() + u"/.local/share/applications/doubao.desktop"_s);
        const auto tools = AgentToolkitDiscovery::discover();
        const auto find = [&](const QString& name) -> std::optional<DiscoveredAgentTool> {
            for (const auto& tool : tools)
                if (tool.name == name)
                    return tool;
            return std::nullopt;
        };
        QCOMPARE(find(u"claude"_s), DiscoveredAgentTool(u"claude"_s, u"Claude Code"_s, claude));
        QCOMPARE(find(u"doubao"_s),
                 DiscoveredAgentTool(u"doubao"_s, u"豆包 (Doubao)"_s, doubao, AgentToolKind::app));
    }

    void givenEmptyListIgnoresEnvironment() {
        const QString bin = root() + u"/bin"_s;
        makeExecutable(bin + u"/opencode"_s);
        qputenv("PATH", bin.toLocal8Bit());
        QVERIFY(foundOurs(u"opencode"_s, std::nullopt, QStringList{}));
        QVERIFY(!foundOurs(u"opencode"_s, QStringList{}, QStringList{}));
    }

    void whatCountsAsExecutable_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("counts");
        QTest::newRow("executable file") << u"exec"_s << true;
        QTest::newRow("file without execute permission") << u"plain"_s << false;
        QTest::newRow("folder") << u"folder"_s << false;
        QTest::newRow("symlink to executable") << u"link"_s << true;
        QTest::newRow("dangling symlink") << u"dangling"_s << false;
    }

    void whatCountsAsExecutable() {
        QFETCH(QString, kind);
        QFETCH(bool, counts);
        const QString bin = root() + u"/bin"_s;
        const QString path = bin + u"/claude"_s;
        QDir().mkpath(bin);
        if (kind == u"exec") {
            makeExecutable(path);
        } else if (kind == u"plain") {
            makeEntry(path);
        } else if (kind == u"folder") {
            QDir().mkpath(path + u"/inner"_s);
        } else if (kind == u"link") {
            QVERIFY(QFile::link(makeExecutable(root() + u"/elsewhere/claude-1.0"_s), path));
        } else {
            QVERIFY(QFile::link(root() + u"/missing"_s, path));
        }
        const auto tool = AgentToolkitDiscovery::locate(u"claude"_s, QStringList{bin}, QStringList{});
        QCOMPARE(tool && tool->path == path, counts);
    }

    void searchOrder() {
        const QString first = root() + u"/first"_s;
        const QString last = root() + u"/last/"_s; // trailing slash is kept as written
        // The search path wins over ~/.codex.
        makeExecutable(home() + u"/.codex/codex"_s);
        makeExecutable(last + u"/codex"_s);
        // Alias order beats folder order.
        makeExecutable(first + u"/wb"_s);
        const QString workbuddy = makeExecutable(last + u"/workbuddy"_s);
        makeEntry(home() + u"/apps/workbuddy.desktop"_s);
        // Table order, not PATH order.
        const QString claude = makeExecutable(first + u"/claude"_s);

        const auto tools =
            AgentToolkitDiscovery::discover(QStringList{first, last}, QStringList{u"~/apps"_s});
        QList<DiscoveredAgentTool> ours;
        for (const auto& tool : tools)
            if (tool.path.startsWith(root()))
                ours.append(tool);
        const QList<DiscoveredAgentTool> expected{
            {u"codex"_s, u"Codex CLI"_s, root() + u"/last//codex"_s},
            {u"claude"_s, u"Claude Code"_s, claude},
            {u"workbuddy"_s, u"WorkBuddy"_s, workbuddy},
        };
        QCOMPARE(ours, expected);
    }

    void extraFoldersExpandTildeButSearchFoldersDoNot() {
        makeExecutable(home() + u"/.codex/codex"_s);
        QVERIFY(foundOurs(u"codex"_s, QStringList{}, QStringList{}));
        makeExecutable(home() + u"/bin/gemini"_s);
        QVERIFY(!foundOurs(u"gemini"_s, QStringList{u"~/bin"_s}, QStringList{}));
        // "gh" does not look in ~/.local/bin.
        makeExecutable(home() + u"/.local/bin/gh"_s);
        QVERIFY(!foundOurs(u"gh"_s, QStringList{}, QStringList{}));
    }

    void desktopEntries() {
        const QString system = root() + u"/share/applications"_s;
        const QString cn = makeEntry(system + u"/trae-cn.desktop"_s);
        makeEntry(home() + u"/apps/trae.desktop"_s);
        // Only a regular file counts as an entry.
        QDir().mkpath(system + u"/coze-studio.desktop"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(system + u"/doubao.desktop"_s).constData(), 0600), 0);
        // A relative application folder is skipped.
        QDir::setCurrent(root());
        makeEntry(root() + u"/rel/workbuddy.desktop"_s);

        const QStringList apps{system, u"~/apps"_s, u"rel"_s};
        const auto trae = AgentToolkitDiscovery::locate(u"trae"_s, QStringList{}, apps);
        QVERIFY(trae);
        QCOMPARE(*trae, DiscoveredAgentTool(u"trae"_s, u"Trae"_s, cn, AgentToolKind::app));
        QVERIFY(!foundOurs(u"coze"_s, QStringList{}, apps));
        QVERIFY(!foundOurs(u"doubao"_s, QStringList{}, apps));
        QVERIFY(!foundOurs(u"workbuddy"_s, QStringList{}, apps));

        // A command-line program of the same row wins.
        const QString bin = root() + u"/bin"_s;
        const QString traeCli = makeExecutable(bin + u"/trae"_s);
        QCOMPARE(AgentToolkitDiscovery::locate(u"trae"_s, QStringList{bin}, apps)->path, traeCli);
        QCOMPARE(AgentToolkitDiscovery::locate(u"trae"_s, QStringList{bin}, apps)->kind, AgentToolKind::cli);
    }

    void locateMatchesNameOnly() {
        const QString bin = root() + u"/bin"_s;
        makeExecutable(bin + u"/claude"_s);
        QVERIFY(AgentToolkitDiscovery::locate(u"claude"_s, QStringList{bin}, QStringList{}));
        QVERIFY(!AgentToolkitDiscovery::locate(u"Claude Code"_s, QStringList{bin}, QStringList{}));
    }
};

QTEST_GUILESS_MAIN(TestAgentToolkitDiscovery)
#include "tst_AgentToolkitDiscovery.moc"
