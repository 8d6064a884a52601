#include "AgentStoreTestSupport.h"
#include "language/Localization.h"
#include "platform/AgentToolLauncher.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// A stand-in that writes each argument it gets to `file`, NUL-terminated.
QByteArray recordArguments(const QString& file) {
    // The argument is data for `%s`, not part of the format, so percent signs and backslashes in
    // it are recorded unchanged. Output is appended, so a second launch adds to the first one's
    // list unless the file is removed in between.
    return "for a in \"$@\"; do printf '%s\\0' \"$a\" >> '" + QFile::encodeName(file) + "'; done\n";
}

// Polled while the script may still be writing: a file not there yet reads as an empty list, which
// simply fails that round of the comparison.
QStringList recorded(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray& part : in.readAll().split('\0'))
        arguments.append(QString::fromUtf8(part));
    // Every argument ends in NUL, so the split leaves one piece too many: "a\0b\0" gives "a", "b"
    // and "". An argument only half written is dropped the same way, and an empty file still
    // yields one piece to remove.
    arguments.removeLast();
    return arguments;
}

const QString hostileTitle = QStringLiteral("it's \"quoted\" \\ $(touch /tmp/pwned) `id` ; rm -rf ~\nnext\x1b[31mred\x07\x7f\ttab\r");
// The stand-ins start detached and write as they go; a busy machine may take
// a while, so the wait is generous (it ends as soon as the arguments are in).
constexpr int launchWaitMs = 30000;

// hostileTitle without its escape, bell, DEL and carriage return. The line feed, the tab and all
// shell syntax stay, as does "[31m", which is plain text once the escape is gone.
const QString mendedTitle = QStringLiteral("it's \"quoted\" \\ $(touch /tmp/pwned) `id` ; rm -rf ~\nnext[31mred\ttab");

} // namespace

class tst_AmbrelStoreAgentLaunch : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AgentStoreFixture> m_fixture;

    AgentStoreFixture& fixture() { return *m_fixture; }
    QString argvFile() const { return m_fixture->home.path() + QStringLiteral("/argv"); }

private slots:
    void init() {
        m_fixture = std::make_unique<AgentStoreFixture>();
        qunsetenv("TERMINAL");
    }
    void cleanup() { m_fixture.reset(); }

    void mendsControlCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mended");
        QTest::newRow("plain") << QStringLiteral("Write it") << QStringLiteral("Write it");
        QTest::newRow("line feed and tab stay") << QStringLiteral("a\nb\tc") << QStringLiteral("a\nb\tc");
        // The literal is split after \x07 and \x7f because the "b" and "e" that follow would
        // otherwise be read as further hex digits. The length of 14 is given explicitly since the
        // text contains a NUL.
        QTest::newRow("escape, bell, NUL, CR, DEL go")
            << QString::fromUtf16(u"a\x1b]0;x\x07" u"b\0c\rd\x7f" "e", 14) << QStringLiteral("a]0;xbcde");
        QTest::newRow("other text stays") << QStringLiteral("豆包 ' \" \\ $()") << QStringLiteral("豆包 ' \" \\ $()");
    }

    void mendsControlCharacters() {
        QFETCH(QString, text);
        QFETCH(QString, mended);
        QCOMPARE(AgentToolLauncher::mendedText(text), mended);
    }

    void aCommandLineToolGetsTheTextAsOneArgument() {
        const QString codex = fixture().writeScript(fixture().binFolder(), QStringLiteral("codex"), "exit 0\n");
        fixture().writeScript(fixture().binFolder(), QStringLiteral("x-terminal-emulator"), recordArguments(argvFile()));
        auto store = fixture().makeStore();
        AmbrelTask task = fixture().addTask(*store, QStringLiteral("placeholder"));
        task.title = hostileTitle;
        task.note = QStringLiteral("note line");
        // Written straight to the file: a title from an agent is not checked like the composer's.
        AmbrelStoreTestAccess::repository(*store).upsert(task);
        // The upsert bypasses the store, which has to load the new title and note before the
        // launch looks the task up by its id.
        store->reload();

        store->launchAgentForTask(task.id);
        // Title and note are joined by a line feed into a single element, despite the spaces,
        // quotes and line breaks inside.
        QTRY_COMPARE_WITH_TIMEOUT(recorded(argvFile()),
                     (QStringList{QStringLiteral("-e"), codex, QStringLiteral("--"), mendedTitle + QStringLiteral("\nnote line")}), launchWaitMs);
        QVERIFY(!store->errorMessage().has_value());
        // The title's $(touch /tmp/pwned) would create this file if a shell expanded it on the
        // way.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/pwned")));
    }

    void theTerminalIsChosenInOrder() {
        const QString claude = fixture().writeScript(fixture().binFolder(), QStringLiteral("claude"), "exit 0\n");
        fixture().writeScript(fixture().binFolder(), QStringLiteral("xterm"), "exit 0\n");
        const QString konsole = fixture().writeScript(fixture().binFolder(), QStringLiteral("konsole"), "exit 0\n");
        // With both installed, konsole is taken before xterm. The "--" ahead of the text belongs
        // to the claude call; aider below gets its text without one.
        std::optional<AgentToolLauncher::Command> command =
            AgentToolLauncher::terminalCommand(QStringLiteral("claude"), claude, QStringLiteral("t"));
        QCOMPARE(command->program, konsole);
        QCOMPARE(command->arguments, (QStringList{"-e", claude, "--", "t"}));

        const QString gnome = fixture().writeScript(fixture().binFolder(), QStringLiteral("gnome-terminal"), "exit 0\n");
        command = AgentToolLauncher::terminalCommand(QStringLiteral("aider"), QStringLiteral("/opt/aider"), QStringLiteral("t"));
        QCOMPARE(command->program, gnome);
        // Here "--" is gnome-terminal's own separator before the command, where konsole takes
        // "-e".
        QCOMPARE(command->arguments, (QStringList{"--", "/opt/aider", "t"}));

        const QString mine = fixture().writeScript(fixture().home.path() + QStringLiteral("/elsewhere"),
                                                   QStringLiteral("my-term"), "exit 0\n");
        qputenv("TERMINAL", QFile::encodeName(mine));
        QCOMPARE(AgentToolLauncher::terminalCommand(QStringLiteral("aider"), QStringLiteral("/opt/aider"), QStringLiteral("t"))
                     ->program,
                 mine);
    }

    void failuresAreShown() {
        auto store = fixture().makeStore();
        const AmbrelTask task = fixture().addTask(*store, QStringLiteral("Task"));
        // No tool at all.
        store->launchAgentForTask(task.id);
        QCOMPARE(store->errorMessage(),
                 std::optional<QString>(L(QStringLiteral("未发现本机 Agent 工具（codex / claude / WorkBuddy / 豆包 等）。"))));

        // A tool but no terminal.
        fixture().writeScript(fixture().binFolder(), QStringLiteral("gemini"), "exit 0\n");
        // gemini was installed after the store was made, so only a new discovery finds it. Being
        // found does not make it preferred, yet the launch below gets as far as needing a
        // terminal.
        store->refreshDiscoveredAgentTools();
        QVERIFY(!store->preferredAgentName().has_value());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^launch agent failed: ")));
        store->launchAgentForTask(task.id);
        QCOMPARE(store->errorMessage(), std::optional<QString>(L(QStringLiteral("唤起 Agent 失败，请手动在终端运行。"))));

        // A preferred tool that is gone does not fall back to another one.
        store->setErrorMessage(std::nullopt);
        // gemini is still installed here, so a fallback would end in the terminal error instead.
        store->setPreferredAgentName(QStringLiteral("codex"));
        store->launchAgentForTask(task.id);
        QCOMPARE(store->errorMessage(),
                 std::optional<QString>(L(QStringLiteral("未发现本机 Agent 工具（codex / claude / WorkBuddy / 豆包 等）。"))));

        // A task that is not live is ignored.
        store->setErrorMessage(std::nullopt);
        // A random id matches no task. The message was cleared first, so one left from the
        // previous step cannot be mistaken for a new one.
        store->launchAgentForTask(QUuid::createUuid());
        QVERIFY(!store->errorMessage().has_value());
    }

    void anApplicationGetsTheClipboardAndItsDesktopEntry() {
        const QString applications = fixture().home.path() + QStringLiteral("/.local/share/applications");
        writeFile(applications + QStringLiteral("/workbuddy.desktop"),
                  "[Desktop Entry]\nType=Application\nName=WorkBuddy\nExec=workbuddy\n");
        const QString entry = applications + QStringLiteral("/workbuddy.desktop");
        fixture().writeScript(fixture().binFolder(), QStringLiteral("gio"), recordArguments(argvFile()));
        auto store = fixture().makeStore();
        QCOMPARE(store->discoveredAgentTools().size(), 1);
        QCOMPARE(store->discoveredAgentTools().first().kind, AgentToolKind::app);
        AmbrelTask task = fixture().addTask(*store, QStringLiteral("placeholder"));
        task.title = hostileTitle;
        AmbrelStoreTestAccess::repository(*store).upsert(task);
        store->reload();

        store->launchAgentForTask(task.id);
        // The text travels by clipboard alone: the launcher's recorded arguments hold just
        // "launch" and the entry's path.
        QCOMPARE(QGuiApplication::clipboard()->text(), mendedTitle);
        QTRY_COMPARE_WITH_TIMEOUT(recorded(argvFile()), (QStringList{QStringLiteral("launch"), entry}), launchWaitMs);
        QVERIFY(!store->errorMessage().has_value());

        // Without gio, gtk-launch gets the entry's id.
        QFile::remove(argvFile());
        QFile::remove(fixture().binFolder() + QStringLiteral("/gio"));
        fixture().writeScript(fixture().binFolder(), QStringLiteral("gtk-launch"), recordArguments(argvFile()));
        store->launchAgentForTask(task.id);
        QTRY_COMPARE_WITH_TIMEOUT(recorded(argvFile()), QStringList{QStringLiteral("workbuddy")}, launchWaitMs);
    }
};

// The clipboard needs a GUI application object, which the guiless variant of this macro does not
// create.
QTEST_MAIN(tst_AmbrelStoreAgentLaunch)
#include "tst_AmbrelStoreAgentLaunch.moc"
