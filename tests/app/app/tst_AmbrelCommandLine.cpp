// The real program's options as a user at a terminal meets them: --help,
// -h and --version answer and end without a display or any file written,
// and an option it does not know ends it with a message and status 2,
// before it opens the user's data.
#include "app/app/ProgramUnderX.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each data row starts the built program as a separate process in a fresh temporary home, with the
// display variables taken out of its environment. After it ends, the exit code and both output
// streams are compared with the row, and the home is walked for anything written. A new option
// case needs only a new row, since the rows share no state.
class tst_AmbrelCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answersAndLeavesNoFile_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        QTest::newRow("--help") << QStringList{"--help"} << "zh-Hans" << 0 << "用法：ambrel [选项]" << "";
        QTest::newRow("-h, English") << QStringList{"-h"} << "en" << 0 << "Usage: ambrel [options]" << "";
        QTest::newRow("help after a demo option")
            << QStringList{"--synthetic-home", "--help"} << "en" << 0 << "--synthetic-home" << "";
        QTest::newRow("--version") << QStringList{"--version"} << "en" << 0 << "Ambrel 0." << "";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "en" << 2 << ""
                                        << "ambrel: unknown option '--frobnicate'\nRun 'ambrel --help'";
        QTest::newRow("unknown option, Chinese") << QStringList{"-x"} << "zh-Hans" << 2 << "" << "ambrel：未知选项“-x”";
        QTest::newRow("unknown beside a known one")
            << QStringList{"--synthetic-home", "--qa-lite"} << "en" << 2 << "" << "'--qa-lite'";
        QTest::newRow("stray argument") << QStringList{"notes.txt"} << "en" << 2 << ""
                                        << "ambrel: unexpected argument 'notes.txt'";
    }
    void answersAndLeavesNoFile() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, language);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, error);
        QVERIFY2(QFile::exists(ProgramUnderX::program()), qPrintable(ProgramUnderX::program()));

        // A home of its own with no display: what the program writes shows here.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("HOME"), home.path());
        // With these unset, programs that follow the XDG rules fall back to folders under HOME,
        // such as ~/.config, so their writes land in the folder walked at the end.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            environment.remove(QString::fromLatin1(name));
        // The runtime folder has no fallback under HOME, so it is pointed there to have its files
        // counted too.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        environment.insert(QStringLiteral("AMBREL_LANGUAGE"), language);
        // A leak report at exit in a sanitizer build would change the exit code and the error text
        // compared below.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));

        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(ProgramUnderX::program(), arguments);
        QVERIFY(program.waitForFinished(60000));
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        const QString err = QString::fromUtf8(program.readAllStandardError());
        // This comes before the exit code, which means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == exitCode, qPrintable(out + err));
        // An empty `output` demands an empty stream, while an empty `error` on the next check
        // matches any text, so the status 0 rows put up with warnings.
        QVERIFY2(output.isEmpty() ? out.isEmpty() : out.contains(output), qPrintable(out));
        QVERIFY2(err.contains(error), qPrintable(err));

        QStringList written;
        // Hidden entries and folders count as well: an empty ~/.config alone would fail the row.
        for (QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            written.append(it.next());
        QCOMPARE(written, QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_AmbrelCommandLine)
#include "tst_AmbrelCommandLine.moc"
