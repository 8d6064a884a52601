// A data file in a folder the run cannot write: a read-only folder, a
// read-only file, a full disk, and a folder made read-only while the run
// lasts. Runs as an ordinary user: root writes through every mode bit.
#include "StoreTestSupport.h"
#include "app/app/DataFolderTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A small tmpfs of the test's own, mounted while the test still ran as root
// (empty: none could be made).
QString fullDiskFolder;

} // namespace

class tst_AmbrelStoreDataFolderAccess : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    std::shared_ptr<RecordingSettings> m_settings;

    QString dataFile() const { return m_folder + QStringLiteral("/ambrel-v1.json"); }

    std::unique_ptr<AmbrelStore> liveStore() const {
        AmbrelStoreServices services = recordingServices(m_settings, m_folder);
        services.clock = std::make_shared<FixedClock>(QDateTime::fromString("2026-09-15T01:00:00Z", Qt::ISODate));
        services.secrets = std::make_shared<MemorySecretStore>();
        return std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::live, nullptr, services);
    }

    void writeDataFile() const { writeOneTaskDataFile(dataFile()); }

private slots:
    void init() {
        QCOMPARE_NE(::geteuid(), uid_t(0));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folder = m_dir->filePath(QStringLiteral("Ambrel"));
        m_settings = std::make_shared<RecordingSettings>();
        // No lock file may be left unremoved without saying so, except at quit.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("lock file")));
    }

    void cleanup() {
        makeWritableAgain(m_folder, fullDiskFolder);
    }

    // The file opens with its data; the failed stage write names the folder
    // and the system's reason; a change then is refused in the notice's
    // words; the run never goes to memory and the file keeps its bytes.
    void fileThatCannotBeWrittenOpensWithItsData_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder") << QStringLiteral("folder") << QStringLiteral("Permission denied");
        QTest::newRow("read-only file") << QStringLiteral("file") << QStringLiteral("not writable");
        QTest::newRow("full disk") << QStringLiteral("disk") << QStringLiteral("No space left on device");
    }

    void fileThatCannotBeWrittenOpensWithItsData() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        if (kind == QLatin1String("disk")) {
            if (fullDiskFolder.isEmpty())
                QSKIP("no tmpfs could be mounted (the test was not started as root)");
            m_folder = fullDiskFolder + QStringLiteral("/Ambrel");
        }
        writeDataFile();
        const QByteArray bytes = fileBytes(dataFile());
        if (kind == QLatin1String("folder")) {
            QCOMPARE(::chmod(QFile::encodeName(m_folder).constData(), 0555), 0);
        } else if (kind == QLatin1String("file")) {
            QCOMPARE(::chmod(QFile::encodeName(dataFile()).constData(), 0400), 0);
        } else {
            // Fill what is left of the disk.
            QFile filler(fullDiskFolder + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(64 * 1024, 'x');
            while (filler.write(block) > 0 && filler.flush()) {
            }
            filler.close();
        }

        {
            auto store = liveStore();
            QVERIFY(!store->runsInMemory());
            QCOMPARE(store->tasks().size(), 1);
            QCOMPARE(store->tasks().first().title, QStringLiteral("Renew the passport"));
            const QString message = store->errorMessage().value_or(QString());
            QVERIFY2(message.startsWith(QStringLiteral("无法写入数据文件夹 ") + m_folder + QStringLiteral("：")),
                     qPrintable(message));
            QVERIFY2(message.contains(reason), qPrintable(message));
            QCOMPARE(store->connectionLabel(), QStringLiteral("本机数据 · 仅保存在这台电脑"));

            // A refused change is said by the lasting notice, not a message
            // per change, and names the folder and the reason.
            store->setErrorMessage(std::nullopt);
            store->setComposerText(QStringLiteral("Book the photo appointment"));
            store->submitCapture();
            QCOMPARE(store->errorMessage(), std::nullopt);
            const QString notice = store->dataFolderNotice().value_or(QString());
            QVERIFY2(notice.startsWith(QStringLiteral("刚才的更改没有保存：无法写入数据文件夹 ") + m_folder) &&
                         notice.contains(reason),
                     qPrintable(notice));
            QVERIFY(store->quitWarning().has_value());
            QVERIFY(store->captures().isEmpty());
            QCOMPARE(store->composerText(), QStringLiteral("Book the photo appointment"));
        }
        QCOMPARE(fileBytes(dataFile()), bytes);
        const QStringList left = QDir(m_folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
        QCOMPARE(left, QStringList{QStringLiteral("ambrel-v1.json")});
    }

    // Made read-only while the run lasts: the run ends without a word on
    // stderr, and no later start is held up by it.
    void folderMadeReadOnlyWhileRunning() {
        writeDataFile();
        {
            auto store = liveStore();
            QVERIFY(!store->runsInMemory());
            QCOMPARE(store->errorMessage(), std::nullopt);
            QCOMPARE(::chmod(QFile::encodeName(m_folder).constData(), 0555), 0);
        }

        // Still read-only: the data opens and the folder is named.
        {
            auto store = liveStore();
            QVERIFY(!store->runsInMemory());
            QCOMPARE(store->tasks().size(), 1);
            QVERIFY(store->errorMessage().value_or(QString()).contains(QStringLiteral("Permission denied")));
        }
        // Writable again: the run takes the folder and saves.
        QCOMPARE(::chmod(QFile::encodeName(m_folder).constData(), 0700), 0);
        auto store = liveStore();
        QVERIFY(!store->runsInMemory());
        QCOMPARE(store->errorMessage(), std::nullopt);
        store->setComposerText(QStringLiteral("Book the photo appointment"));
        store->submitCapture();
        QCOMPARE(store->errorMessage(), std::nullopt);
        QVERIFY(writesEnded(*store));
        QCOMPARE(FileAmbrelRepository(dataFile()).fetchCaptures().size(), 1);
        // And it holds the folder against a second run.
        auto second = liveStore();
        QVERIFY(second->runsInMemory());
    }
};

int main(int argc, char* argv[]) {
    // A private mount namespace holds a small tmpfs for the full disk.
    const QByteArray testHome = qgetenv("HOME");
    const std::optional<QString> fullDisk =
        runAsOrdinaryUser(testHome.isEmpty() ? QByteArray() : testHome + "/full-disk");
    if (!fullDisk)
        return 1;
    fullDiskFolder = *fullDisk;
    QTemporaryDir home;
    if (!useOwnHome(home))
        return 1;

    QCoreApplication application(argc, argv);
    tst_AmbrelStoreDataFolderAccess test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AmbrelStoreDataFolderAccess.moc"
