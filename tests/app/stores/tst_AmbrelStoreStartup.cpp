/*
 * These tests start the store against a temporary data folder and check what it shows, which
 * identities it takes up and what it leaves on disk. A typical test prepares the folder, often by
 * writing a real file and then spoiling it, starts a store, and compares labels, messages,
 * settings and file bytes. Settings and clock belong to the fixture and outlast a store, so
 * destroying one store and building another stands for quitting and starting again. A live store
 * holds its folder until it is destroyed; that is why stores sit in inner scopes wherever a later
 * start must find the folder free.
 */
#include "StoreTestSupport.h"
#include "engines/ModelAPICredentialStore.h"
#include "repository/DataFileError.h"
#include "language/Localization.h"
#include "models/SyntheticAmbrelFixtures.h"
#include "stores/NoteJournal.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include "stores/NoteJournal.h"

#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Test data columns travel through QVariant, so this type must be known to the meta-type system
// before addColumn and QFETCH can use it for the quit question, where nullopt means that no
// question is asked.
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace Qt::StringLiterals;

namespace {

// The label expected of a memory run whose file could not be read. A run refused because another
// process holds the folder has a label of its own, built in verifyMemoryMode().
const QString memoryMessage = QStringLiteral("本地数据文件暂不可用，已切换到本次运行内存模式。");
// One hour past midnight UTC. The first-start test expects the new stage to begin at 00:00Z, so a
// stage stamped with the clock reading itself would fail there.
const QDateTime startInstant = QDateTime::fromString(QStringLiteral("2026-09-15T01:00:00Z"), Qt::ISODate);

// Owner bits only. QFileInfo also reports the rights of the current user as separate flags, so a
// comparison with a file on disk has to add ReadUser and WriteUser.
QFileDevice::Permissions privateFile() {
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

// Each call makes a new id, so two stages for the same day are still two records and an upsert of
// one does not replace the other.
AmbrelStage stageAt(const char* day) {
    return AmbrelStage(Ids::newId(), QStringLiteral("stage"), QDateTime::fromString(QString::fromLatin1(day), Qt::ISODate));
}

// Stands in for the local Codex engine and counts what reaches it.
class CountingProvider final : public CaptureCandidateProvider {
public:
    CaptureCandidateProviderAvailability availability(const ParseCancellationToken&) override {
        ++calls;
        // An answer that neither the local rules (available) nor the endpoint (notConfigured, then
        // available) gives in the test, so seeing it proves that this provider was the one asked.
        return CaptureCandidateProviderAvailability::loggedOut;
    }
    CaptureCandidateProviderResult provideCandidates(const AmbrelCapture&, const CaptureCandidateProviderContext&,
                                                     const QMap<QString, QString>&, qint64,
                                                     const ParseCancellationToken&) override {
        ++calls;
        return CaptureCandidateProviderResult::candidates({});
    }
    // Atomic, so that a call made from another thread is counted without a race with the test's
    // load().
    std::atomic<int> calls = 0;
};

} // namespace

class tst_AmbrelStoreStartup : public QObject {
    Q_OBJECT

private:
    // init() puts a new folder here before each test function and each data row, which also
    // deletes the one before it. No row sees files left by another.
    std::unique_ptr<QTemporaryDir> m_dataHome;
    // Shared by the stores of one test, as a settings file is by successive runs. Its lists of
    // reads and writes let a test prove that a key was not touched.
    std::shared_ptr<RecordingSettings> m_settings;
    std::shared_ptr<FixedClock> m_clock;

    // Has to match the place where a live store looks under XDG_DATA_HOME, which init() points at
    // the temporary folder. Nothing is created here; several tests depend on the folder being
    // absent at first.
    QString dataFolder() const { return m_dataHome->path() + QStringLiteral("/Ambrel"); }
    QString dataFile() const { return dataFolder() + QStringLiteral("/ambrel-v1.json"); }

    // Settings and clock are the fixture's, but the notification center and the secret store are
    // new on each call. A test that needs to reach the secrets of its store has to replace them in
    // the returned value.
    AmbrelStoreServices services() const {
        AmbrelStoreServices s;
        s.settings = m_settings;
        s.clock = m_clock;
        s.notificationCenter = std::make_shared<FakeNotificationCenter>();
        s.secrets = std::make_shared<MemorySecretStore>();
        s.arguments = QStringList{QStringLiteral("ambrel")};
        return s;
    }

    // The caller owns the store, and with it the hold on the data folder. While it lives, another
    // live store on the same folder runs in memory, so reset it or let it leave its scope before
    // the next start.
    std::unique_ptr<AmbrelStore> liveStore() const {
        return std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::live, nullptr, services());
    }

    // A data file with one stored stage, written the way the application writes it.
    void writeDataFile() const {
        // The repository is a local, so it is gone when the function returns; callers then read or
        // alter the bytes and start a store on them.
        FileAmbrelRepository repository(dataFile());
        repository.upsert(stageAt("2026-01-01T00:00:00Z"));
    }

    // `reason`: what the alert says is wrong, after the file's name;
    // `holder`: the process that holds the folder (else this one).
    void verifyMemoryMode(AmbrelStore& store, const QString& reason, qint64 holder = 0) const {
        if (!holder)
            holder = QCoreApplication::applicationPid();
        // A failed check in this helper returns from the helper alone. The test is marked as
        // failed, but its remaining lines still run.
        QVERIFY(store.runsInMemory());
        // Taken before the message is dismissed below, since the later checks still compare with
        // it.
        const QString message = store.errorMessage().value_or(QString());
        // The reason carries %1 for the path and is matched as a prefix. With "无法读取数据文件 %1：" plus
        // a cause and a newline, the cause must follow the path directly and end its line.
        QVERIFY2(message.startsWith(reason.arg(dataFile())), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("该文件保持原样")));
        QCOMPARE(store.memoryModeExplanation(), std::optional<QString>(message));
        // The label says it for the whole run, also once the message is dismissed.
        store.setErrorMessage(std::nullopt);
        // Held by another run: the label names its process.
        if (reason.contains(QStringLiteral("正被另一个 Ambrel 使用"))) {
            QCOMPARE(store.connectionLabel(),
                     QStringLiteral("数据文件正被另一个 Ambrel（进程 %1）使用，它没有回应；本次运行只保存在内存中。")
                         .arg(holder));
            QVERIFY2(message.contains(QStringLiteral("请退出那个 Ambrel，或结束进程 %1").arg(holder)),
                     qPrintable(message));
        } else {
            QCOMPARE(store.connectionLabel(), memoryMessage);
        }
        FileAmbrelRepository& repository = AmbrelStoreTestAccess::repository(store);
        // Empty even where the file on disk holds a stage, as in the rows made with
        // writeDataFile(): nothing of an unusable or held file may show up in the run.
        QVERIFY(repository.fetchStages().isEmpty());
        // What the run writes stays in memory.
        repository.upsert(stageAt("2026-02-02T00:00:00Z"));
        // One stage proves that the memory repository accepts work. That the write did not reach
        // the disk is for the caller to check, by comparing the file before and after.
        QCOMPARE(repository.fetchStages().size(), 1);
    }

private slots:
    void init() {
        m_dataHome = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dataHome->isValid());
        // Must be set before a store is built, for this is what leads a live store into the
        // temporary folder instead of the user's own data.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome->path()));
        m_settings = std::make_shared<RecordingSettings>();
        m_clock = std::make_shared<FixedClock>(startInstant);
        // The expected texts are Chinese unless a test switches to English, so the language is
        // fixed here and not left to the system's locale.
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
    }

    // Also runs after a failed check has ended a test early, when the test's own later steps were
    // skipped.
    void cleanup() {
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
        // Gives the owner full access to the tree again, so that rights taken away by a test
        // cannot keep QTemporaryDir from deleting it.
        if (m_dataHome)
            QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+rwx"), m_dataHome->path()});
    }

    // Three starts on one folder: the first creates file and identities, the other two must find
    // everything in place and write nothing.
    void firstStartCreatesThePrivateFileAndKeepsItsIdentities() {
        // Without this, a folder left by something else could pass for one the store made, and the
        // rights checked below would prove nothing.
        QVERIFY(!QFileInfo::exists(dataFolder()));
        QUuid owner;
        QUuid stage;
        {
            auto store = liveStore();
            QVERIFY(!store->runsInMemory());
            QCOMPARE(store->errorMessage(), std::nullopt);
            QCOMPARE(store->connectionLabel(), QStringLiteral("本机数据 · 仅保存在这台电脑"));
            QCOMPARE(store->selectedSection(), AmbrelSection(AmbrelSection::ambrel));
            QCOMPARE(store->selectedProjectID(), std::nullopt);
            QVERIFY(store->advice().isEmpty());
            QCOMPARE(store->reminderPermissionLabel(), QStringLiteral("正在检查提醒权限…"));
            QCOMPARE(store->localCodexStatusLabel(), QStringLiteral("正在检查本机 Codex…"));
            QCOMPARE(store->customAPIStatusLabel(), QStringLiteral("未配置"));
            // Kept outside the scope, because the later starts are compared with these two ids
            // after this store is gone.
            owner = AmbrelStoreTestAccess::ownerID(*store);
            stage = AmbrelStoreTestAccess::stage(*store).id;
        }
        // Qt gives owner, user, group and other one hex digit each, and 0x7777 keeps the read,
        // write and execute bits of all four. The expected value is 0x7700, mode 0700 on disk, so
        // any right for group or others fails.
        QCOMPARE(QFileInfo(dataFolder()).permissions() & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser | QFileDevice::ExeUser);
        // The same mask with 0x6600 expected, which is mode 0600: no execute bit, and nothing for
        // group or others.
        QCOMPARE(QFileInfo(dataFile()).permissions() & 0x7777,
                 privateFile() | QFileDevice::ReadUser | QFileDevice::WriteUser);
        QVERIFY(owner != stage);
        QCOMPARE(m_settings->value(QStringLiteral("localOwnerID")), std::optional<QVariant>(Ids::text(owner)));
        QCOMPARE(m_settings->value(QStringLiteral("localStageID")), std::optional<QVariant>(Ids::text(stage)));
        {
            // Read through a separate repository, so this checks what reached the disk and not
            // what the store held in memory.
            const FileAmbrelRepository stored(dataFile());
            QCOMPARE(stored.fetchStages(),
                     QList<AmbrelStage>{AmbrelStage(stage, QStringLiteral("当前阶段"),
                                                    QDateTime::fromString("2026-09-15T00:00:00Z", Qt::ISODate))});
        }

        // The next day's start, in another language, reuses both, writes no
        // setting, and leaves the file alone: the stage keeps the name and
        // start the file holds, so that machines in other languages and zones
        // do not rewrite it in turn. A later start the same day alike.
        m_settings->writes.clear();
        // The step is in milliseconds: 24 * 3600 * 1000 = 86,400,000, which takes the clock from
        // 2026-09-15T01:00Z to 01:00Z on the 16th.
        m_clock->advance(24 * 3600 * 1000);
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(dataFile()).constData(), &before), 0);
        // The clock stands still between the two rounds, so the first is the start on a new day
        // and the second the later start on that same day.
        for (int start = 0; start < 2; ++start) {
            auto store = liveStore();
            QVERIFY(!store->runsInMemory());
            QCOMPARE(AmbrelStoreTestAccess::ownerID(*store), owner);
            QCOMPARE(AmbrelStoreTestAccess::stage(*store).id, stage);
            QCOMPARE(store->connectionLabel(), QStringLiteral("Local data · stored only on this computer"));
        }
        QVERIFY(m_settings->writes.isEmpty());
        {
            const FileAmbrelRepository stored(dataFile());
            QCOMPARE(stored.fetchStages(),
                     QList<AmbrelStage>{AmbrelStage(stage, QStringLiteral("当前阶段"),
                                                    QDateTime::fromString("2026-09-15T00:00:00Z", Qt::ISODate))});
        }
        struct stat after;
        QCOMPARE(::stat(QFile::encodeName(dataFile()).constData(), &after), 0);
        // A new inode would show a file replaced by rename, a changed modification time one
        // written in place. Together they catch a rewrite even if it put back the same bytes.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }

    void unusableDataFileRunsInMemory_data() {
        // Selects the branch that spoils the file. The next two columns are the cause expected
        // from the Chinese and from the English start.
        QTest::addColumn<QString>("kind");
        // The reader's first error, as the alert quotes it in each language.
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        QTest::newRow("damaged") << u"damaged"_s << u"JSON 无法读取：数组没有结束（文件可能被截断）"_s
                                 << u"unreadable JSON: an array is not closed (the file may be cut off)"_s;
        QTest::newRow("empty") << u"empty"_s << u"文件是空的（0 字节）"_s << u"the file is empty (0 bytes)"_s;
        QTest::newRow("unknown schema version") << u"schema"_s << u"不支持的数据格式版本 99"_s
                                                << u"unsupported schema version 99"_s;
        QTest::newRow("a field of the wrong type") << u"wrongType"_s << u"字段 schemaVersion 须是整数（不加引号）"_s
                                                   << u"field schemaVersion must be an integer (without quotes)"_s;
        QTest::newRow("folder") << u"folder"_s << u"不是普通文件"_s << u"Not a regular file"_s;
        QTest::newRow("FIFO") << u"fifo"_s << u"不是普通文件"_s << u"Not a regular file"_s;
        // The row has no skip for root, whom mode 000 would not stop from reading: the expected
        // cause follows from the file's mode, not from a failed attempt to read.
        QTest::newRow("mode 000") << u"mode000"_s << u"文件所有者没有读取权限"_s << u"Not readable by its owner"_s;
        QTest::newRow("another user's") << u"foreign"_s << u"属于另一个用户"_s << u"Owned by another user"_s;
        QTest::newRow("data folder is a file") << u"folderIsFile"_s << u"路径中有一项不是文件夹"_s
                                               << u"Not a directory"_s;
        // A bad merge's second list must not open as an empty data set.
        QTest::newRow("a key twice") << u"twice"_s << u"数据文件中的待办列表（tasks）出现了不止一次"_s
                                     << u"the data file holds the list of todos (tasks) more than once"_s;
        QTest::newRow("UTF-16") << u"utf16"_s << u"数据文件是 UTF-16 文本，不是 UTF-8 文本"_s
                                << u"the data file is UTF-16 text, not UTF-8 text"_s;
    }

    // Puts one kind of unusable file in place, records its state, starts once in each language,
    // and then checks that type, rights, owner, time and bytes are as before.
    void unusableDataFileRunsInMemory() {
        QFETCH(QString, kind);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        // No store has run yet, so the folder does not exist, and QFile does not create missing
        // parent folders.
        QDir().mkpath(dataFolder());
        // The file name in the local encoding, as the C calls below need it.
        const QByteArray path = QFile::encodeName(dataFile());
        if (kind == QLatin1String("damaged")) {
            QFile f(dataFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The tasks array is opened and never closed, as in a file cut off while being copied.
            f.write("{\"schemaVersion\": 4, \"tasks\": [");
        } else if (kind == QLatin1String("empty")) {
            QFile f(dataFile());
            // Opening for writing creates the file, and nothing is written, so it has 0 bytes.
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("schema")) {
            // Starts from a file the application wrote, so the version number is the one thing
            // wrong with it and must be what the alert names.
            writeDataFile();
            QByteArray bytes = fileBytes(dataFile());
            bytes.replace("\"schemaVersion\":4", "\"schemaVersion\":99");
            // replace() does nothing if the text is not found, for instance if the writer put a
            // space after the colon. This check keeps the row from testing an unspoiled file.
            QVERIFY(bytes.contains("99"));
            QFile f(dataFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        } else if (kind == QLatin1String("wrongType")) {
            writeDataFile();
            QByteArray bytes = fileBytes(dataFile());
            // The number stays right and gains quotes, so this row tests the field's type apart
            // from its value.
            bytes.replace("\"schemaVersion\":4", "\"schemaVersion\":\"4\"");
            QVERIFY(bytes.contains("\"4\""));
            QFile f(dataFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        } else if (kind == QLatin1String("twice") || kind == QLatin1String("utf16")) {
            writeDataFile();
            QByteArray bytes = fileBytes(dataFile());
            if (kind == QLatin1String("twice")) {
                // Goes in before the last byte, the closing brace of the object: {"a":1} has 7
                // bytes, so inserting at 6 gives {"a":1,"tasks":[]}. The JSON stays well formed,
                // and the repeated key is the sole error.
                bytes.insert(bytes.size() - 1, ",\"tasks\":[]");
            } else {
                const QString text = QString::fromUtf8(bytes);
                // FF FE is the byte order mark of little-endian UTF-16, and utf16() gives units in
                // the machine's own order, so the two agree on a little-endian machine. The length
                // is passed, two bytes per unit, because ASCII characters contain a zero byte that
                // would otherwise end the array.
                bytes = QByteArray("\xff\xfe") +
                        QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            }
            QFile f(dataFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        } else if (kind == QLatin1String("folder")) {
            // Makes a folder with the data file's own name, not a folder to put the file in.
            QVERIFY(QDir().mkpath(dataFile()));
        } else if (kind == QLatin1String("fifo")) {
            // A plain open of a FIFO for reading waits for a writer, and none comes here. A start
            // that did not check the kind of file first could hang instead of failing.
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == QLatin1String("mode000")) {
            writeDataFile();
            // Done after the file is written, since the rights would be in the writer's way.
            QCOMPARE(::chmod(path.constData(), 0), 0);
        } else if (kind == QLatin1String("foreign")) {
            // Giving a file to another user takes root's rights, so other users skip this row and
            // do not fail it.
            if (::geteuid() != 0)
                QSKIP("needs root to give the file away");
            writeDataFile();
            QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
        } else {
            // An empty regular file takes the folder's place. The data file's path then runs
            // through something that is not a folder, and looking it up fails before the file
            // itself is reached.
            QVERIFY(QDir(dataFolder()).removeRecursively());
            QFile f(dataFolder());
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        struct stat before;
        // In the folderIsFile row the data file's path cannot be looked up at all, so the state of
        // the file standing in the folder's place is recorded instead.
        QCOMPARE(::lstat(QFile::encodeName(kind == QLatin1String("folderIsFile") ? dataFolder() : dataFile()), &before), 0);
        // Bytes are read from regular files alone; reading the FIFO here would block the test
        // itself.
        const QByteArray bytesBefore = S_ISREG(before.st_mode) ? fileBytes(dataFile()) : QByteArray();

        {
            auto store = liveStore();
            // This start ends with its scope, so the English one below meets the same file and not
            // a folder held by this store.
            verifyMemoryMode(*store, QStringLiteral("无法读取数据文件 %1：") + chinese + QLatin1Char('\n'));
            QVERIFY(store->tasks().isEmpty());
        }
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        {
            auto store = liveStore();
            QVERIFY(store->runsInMemory());
            const QString message = store->memoryModeExplanation().value_or(QString());
            // The newline after the cause makes the match exact at its end: a cause with more
            // words after it would fail.
            QVERIFY2(message.startsWith(u"Can't read the data file %1: "_s.arg(dataFile()) + english + u'\n'),
                     qPrintable(message));
        }
        // No identity was stored that the file's records might not carry.
        QVERIFY(m_settings->writes.isEmpty());
        struct stat after;
        QCOMPARE(::lstat(QFile::encodeName(kind == QLatin1String("folderIsFile") ? dataFolder() : dataFile()), &after), 0);
        // st_mode holds the file type as well as the rights, so this also notices a folder or FIFO
        // replaced by a regular file.
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        // The folderIsFile row is left out because no data file can exist below a regular file;
        // there the mode, owner and times have to do.
        if (S_ISREG(before.st_mode) && kind != QLatin1String("folderIsFile"))
            QCOMPARE(fileBytes(dataFile()), bytesBefore);
    }

    // A copy beside the data file that cannot be read is named with the
    // reader's reason in the language shown when the notice is read, and
    // keeps its bytes.
    void unreadableCopyIsNamedInTheInterfaceLanguage_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        QTest::newRow("damaged") << u"damaged"_s << u"JSON 无法读取：数组没有结束（文件可能被截断）"_s
                                 << u"unreadable JSON: an array is not closed (the file may be cut off)"_s;
        QTest::newRow("empty") << u"empty"_s << u"文件是空的（0 字节）"_s << u"the file is empty (0 bytes)"_s;
        QTest::newRow("unknown schema version") << u"schema"_s << u"不支持的数据格式版本 99"_s
                                                << u"unsupported schema version 99"_s;
        QTest::newRow("a field of the wrong type") << u"wrongType"_s << u"字段 schemaVersion 须是整数（不加引号）"_s
                                                   << u"field schemaVersion must be an integer (without quotes)"_s;
    }

    void unreadableCopyIsNamedInTheInterfaceLanguage() {
        QFETCH(QString, kind);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        // The data file itself is good, so the store opens it as usual and the copy beside it is
        // the only thing to complain about.
        writeDataFile();
        // Stays empty in the "empty" row, which has no branch below and so writes a copy of 0
        // bytes.
        QByteArray bytes;
        if (kind == QLatin1String("damaged")) {
            bytes = "{\"schemaVersion\": 4, \"tasks\": [";
        } else if (kind == QLatin1String("schema") || kind == QLatin1String("wrongType")) {
            bytes = fileBytes(dataFile());
            bytes.replace("\"schemaVersion\":4",
                          kind == QLatin1String("schema") ? "\"schemaVersion\":99" : "\"schemaVersion\":\"4\"");
            // Guards against a replacement that matched nothing, which would leave a readable
            // copy.
            QVERIFY(bytes != fileBytes(dataFile()));
        }
        // The name a sync tool gives a conflict copy: its tag stands between the base name and the
        // extension, so the copy still ends in .json.
        const QString copy = dataFolder() + u"/ambrel-v1.sync-conflict-20261214-224611-ABCDEF7.json"_s;
        {
            // The scope closes the file, which flushes it, before the store starts and looks at
            // the folder.
            QFile f(copy);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        auto store = liveStore();
        QVERIFY(!store->runsInMemory());
        // The copy may be read after the constructor has returned, so this runs the event loop
        // until the notice appears or the wait times out.
        QTRY_VERIFY(store->dataFolderNotice().has_value());
        QString notice = *store->dataFolderNotice();
        // Checks the beginning and the cause but leaves open what stands between them.
        QVERIFY2(notice.startsWith(u"数据文件旁的副本 ambrel-v1.sync-conflict-20261214-224611-ABCDEF7.json（在 "_s) &&
                     notice.contains(u"无法读取（"_s + chinese + u"），"_s),
                 qPrintable(notice));
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        // The same store is asked again with no new start, so the notice has to be put together in
        // the current language when it is read.
        notice = store->dataFolderNotice().value_or(QString());
        QVERIFY2(notice.contains(u"can't be read ("_s + english + u"), so nothing"_s), qPrintable(notice));
        QCOMPARE(fileBytes(copy), bytes);
    }

    // A run in memory asks before quitting only when something of its own
    // would be lost, and says what: reports read from the sync folder are
    // read again at the next start.
    void memoryRunQuitsAskingOnlyWhatWouldBeLost_data() {
        QTest::addColumn<QString>("done");
        QTest::addColumn<std::optional<QString>>("question");
        QTest::newRow("nothing") << u"nothing"_s << std::optional<QString>();
        QTest::newRow("a report read from the sync folder") << u"report"_s << std::optional<QString>();
        QTest::newRow("text typed") << u"typed"_s
                                    << std::optional(u"输入框中的记录还没有保存（本次运行只保存在内存中），退出后会丢失。仍要退出吗？"_s);
        QTest::newRow("a capture made") << u"capture"_s
                                        << std::optional(u"以下更改还没有保存（本次运行只保存在内存中）：收集箱中的 1 条记录。退出后会丢失。仍要退出吗？"_s);
    }
    void memoryRunQuitsAskingOnlyWhatWouldBeLost() {
        QFETCH(QString, done);
        QFETCH(std::optional<QString>, question);
        QDir().mkpath(dataFolder());
        QFile damaged(dataFile());
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // The unclosed array forces the memory run. The file object lives to the end of the test,
        // so it is closed by hand on the next line to get the bytes out before the store reads
        // them.
        damaged.write("{\"schemaVersion\": 4, \"tasks\": [");
        damaged.close();
        const QString syncFolder = m_dataHome->path() + u"/sync"_s;
        QVERIFY(QDir().mkpath(syncFolder));
        if (done == u"report") {
            QFile report(syncFolder + u"/report-1.json"_s);
            QVERIFY(report.open(QIODevice::WriteOnly));
            report.write(R"({"reportVersion":1,"reportID":"r-1","agent":"codex","status":"in_progress"})");
        }
        // Set before the store is built, so that the run finds the sync folder from its start.
        m_settings->setValue(u"agentSyncFolderPath"_s, syncFolder);

        auto store = liveStore();
        QVERIFY(store->runsInMemory());
        if (done == u"report") {
            // Waits until the report has been taken in; asking for the quit question earlier would
            // pass without testing anything.
            QTRY_COMPARE(store->agentProgressRecords().size(), 1);
        } else if (done == u"typed") {
            store->setComposerText(u"买牛奶"_s);
        } else if (done == u"capture") {
            store->setComposerText(u"买牛奶"_s);
            // The submitted text becomes a capture, and the question expected is then about the
            // one inbox record and no longer about text in the field.
            store->submitCapture();
            QCOMPARE(store->captures().size(), 1);
        }
        QCOMPARE(store->quitWarning(), question);
    }

    // Text left in the capture field at a quit comes back once, into the
    // field, at the next start, which says so in the composer's status line:
    // news, not a message to dismiss. A run in memory asks instead (above):
    // it has nowhere it may keep the text.
    void textInTheCaptureFieldIsKeptAcrossAQuit() {
        const QString said = u"上次退出时输入框中的文字已放回输入框。"_s;
        {
            auto store = liveStore();
            QVERIFY(!store->runsInMemory());
            // Two lines, so that a store keeping just the first, or joining them, would be
            // noticed.
            store->setComposerText(u"买牛奶\n记得带袋子"_s);
            // No question is due, because the text will be kept. The end of this scope then stands
            // for the quit.
            QCOMPARE(store->quitWarning(), std::nullopt);
        }
        {
            auto store = liveStore();
            QCOMPARE(store->composerText(), u"买牛奶\n记得带袋子"_s);
            QCOMPARE(store->captureActivityLabel(), std::optional(said));
            QCOMPARE(store->errorMessage(), std::nullopt);
            // Empties the field before this quit. Otherwise the text would be in the field again
            // at the end of the run, and the last start could not show that it comes back once.
            store->setComposerText(QString());
        }
        auto store = liveStore();
        QVERIFY(store->composerText().isEmpty());
        QCOMPARE(store->captureActivityLabel(), std::nullopt);
    }

    // A stale data folder copied over this one while Ambrel was closed (the
    // file written in place, as a copy by hand does): the next start says
    // what the file lacks of this computer's last write and offers it back.
    // Taken back, the todo returns; kept, the older file stays. Either way
    // the question is asked once.
    void aDataFileThatWentBackIsOffered_data() {
        // Has no effect in the row where the copy is gone, as that path returns before any answer
        // is given.
        QTest::addColumn<bool>("takeBack");
        // What this machine wrote is no longer kept: nothing can be offered,
        // and that is said once, never passed over.
        QTest::addColumn<bool>("copyGone");
        QTest::newRow("take back") << true << false;
        QTest::newRow("keep the older file") << false << false;
        QTest::newRow("this machine's copy gone") << false << true;
    }
    void aDataFileThatWentBackIsOffered() {
        QFETCH(bool, takeBack);
        QFETCH(bool, copyGone);
        const auto add = [](AmbrelStore& store, const QString& title) {
            AmbrelTask t;
            t.ownerID = AmbrelStoreTestAccess::ownerID(store);
            t.stageID = AmbrelStoreTestAccess::stage(store).id;
            t.title = title;
            t.createdAt = t.updatedAt = startInstant;
            AmbrelStoreTestAccess::repository(store).upsert(t);
        };
        const auto titles = [](const AmbrelStore& store) {
            QStringList out;
            for (const AmbrelTask& t : store.tasks())
                out.append(t.title);
            return out;
        };
        QByteArray stale;
        {
            auto store = liveStore();
            add(*store, u"早上的待办"_s);
        }
        {
            QFile file(dataFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            stale = file.readAll();
        }
        {
            auto store = liveStore();
            // An ordinary restart on an unchanged file must not raise the question.
            QVERIFY(!store->hasOlderFileOffer());
            add(*store, u"后来的待办"_s);
        }
        {
            QFile file(dataFile());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // A short write would leave a damaged file, and the start would then run in memory
            // instead of making the offer.
            QCOMPARE(file.write(stale), stale.size());
        }
        if (copyGone) {
            // Removes what the last run kept for comparison beside its journal. remove() fails if
            // there was no such file, so this also checks that the run made it.
            QVERIFY(QFile::remove(NoteJournal::pathFor(dataFile(), u"machine"_s) + u".written"_s));
            {
                auto store = liveStore();
                QVERIFY(!store->hasOlderFileOffer());
                QCOMPARE(store->dataFolderNotice(), std::nullopt);
                // Reported in the composer's status line and not as a folder notice, since there
                // is no choice to offer.
                const QString said = store->captureActivityLabel().value_or(QString());
                QVERIFY2(said.startsWith(u"数据文件比这台电脑上次写入的版本旧"_s) && said.contains(u"无法取回"_s),
                         qPrintable(said));
            }
            auto store = liveStore();
            // The second start after the loss says nothing: the news was given once, and the older
            // file's content is now simply the data.
            QCOMPARE(store->captureActivityLabel(), std::nullopt);
            QCOMPARE(titles(*store), QStringList{u"早上的待办"_s});
            return;
        }
        {
            auto store = liveStore();
            QVERIFY(store->hasOlderFileOffer());
            const QString notice = store->dataFolderNotice().value_or(QString());
            QVERIFY2(notice.startsWith(u"数据文件比这台电脑上次写入的版本旧"_s) && notice.contains(u"«后来的待办»"_s) &&
                         !notice.contains(u"早上的待办"_s),
                     qPrintable(notice));
            // Until the question is answered the run shows the older file as it is; nothing is
            // taken back unasked.
            QCOMPARE(titles(*store), QStringList{u"早上的待办"_s});
            if (takeBack)
                store->takeBackOlderFileOffer();
            else
                store->keepOlderFile();
            QVERIFY(!store->hasOlderFileOffer());
            QCOMPARE(store->dataFolderNotice(), std::nullopt);
            QCOMPARE(titles(*store).contains(u"后来的待办"_s), takeBack);
        }
        auto store = liveStore();
        QVERIFY(!store->hasOlderFileOffer());
        QCOMPARE(titles(*store).contains(u"后来的待办"_s), takeBack);
    }

    void memoryModeLabelKeepsTheStartLanguage() {
        // A folder in the data file's place is the shortest way to a memory run.
        QDir().mkpath(dataFile());
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        auto store = liveStore();
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
        // The label is fixed when the run starts, unlike the folder notice, which follows the
        // language in use when it is read.
        QCOMPARE(store->connectionLabel(),
                 QStringLiteral("The local data file is unavailable; switched to in-memory mode for this run."));
    }

    void lostIdentitiesAreAdoptedFromTheFile_data() {
        QTest::addColumn<QVariant>("setting");
        // An invalid QVariant means that nothing is stored under either key; the other rows store
        // the same unusable value under both.
        QTest::newRow("missing") << QVariant();
        QTest::newRow("not a UUID") << QVariant(QStringLiteral("owner-1"));
        // toString() adds braces, while the application stores ids as Ids::text() gives them. The
        // id is random and matches nothing in the file, so a start that accepted it would end up
        // with the wrong owner.
        QTest::newRow("a UUID in braces") << QVariant(QUuid::createUuid().toString());
        QTest::newRow("a number") << QVariant(42);
        // Holds a well-formed id inside a list, so a reader that unpacked the list would take an
        // identity it should not have.
        QTest::newRow("a list") << QVariant(QStringList{Ids::text(Ids::newId())});
    }

    void lostIdentitiesAreAdoptedFromTheFile() {
        QFETCH(QVariant, setting);
        const QUuid owner = Ids::newId();
        const QUuid other = Ids::newId();
        // The stage to adopt is the one that starts last, in August. It is written between the
        // other two, so neither the first nor the last record in the file would give the right
        // answer.
        const AmbrelStage older = stageAt("2026-03-01T00:00:00Z");
        const AmbrelStage latest = stageAt("2026-08-01T00:00:00Z");
        const AmbrelStage oldest = stageAt("2025-01-01T00:00:00Z");
        const QDateTime at = QDateTime::fromString("2026-08-02T00:00:00Z", Qt::ISODate);
        AmbrelProject project(owner, latest.id, std::nullopt, QStringLiteral("Old project"), QStringLiteral("o"),
                              std::nullopt, std::nullopt, at, at);
        {
            FileAmbrelRepository repository(dataFile());
            repository.upsert(older);
            repository.upsert(latest);
            repository.upsert(oldest);
            // Another owner's goal on an older stage. Taking the owner from just any record in the
            // file could pick this one; the expected owner is that of the records on the latest
            // stage.
            repository.upsert(AmbrelGoal(other, older.id, QStringLiteral("Someone else's"), QStringLiteral("o"), at, at));
            repository.upsert(project);
            AmbrelTask task;
            task.ownerID = owner;
            task.stageID = latest.id;
            task.projectID = project.id;
            task.title = QStringLiteral("Old task");
            task.createdAt = task.updatedAt = at;
            repository.upsert(task);
        }
        if (setting.isValid()) {
            m_settings->setValue(QStringLiteral("localOwnerID"), setting);
            m_settings->setValue(QStringLiteral("localStageID"), setting);
        }

        auto store = liveStore();
        QVERIFY(!store->runsInMemory());
        QCOMPARE(AmbrelStoreTestAccess::ownerID(*store), owner);
        QCOMPARE(AmbrelStoreTestAccess::stage(*store).id, latest.id);
        // The adopted ids also replace the missing or unusable settings, so the next start can
        // read them from there.
        QCOMPARE(m_settings->value(QStringLiteral("localOwnerID")), std::optional<QVariant>(Ids::text(owner)));
        QCOMPARE(m_settings->value(QStringLiteral("localStageID")), std::optional<QVariant>(Ids::text(latest.id)));
        QCOMPARE(store->tasks().size(), 1);
        // With the old owner and stage back, the project belongs to this user again and is
        // selected at the start.
        QCOMPARE(store->selectedProjectID(), std::optional<QUuid>(project.id));
        // New work can still be linked to the older project.
        AmbrelTask next;
        next.ownerID = AmbrelStoreTestAccess::ownerID(*store);
        next.stageID = AmbrelStoreTestAccess::stage(*store).id;
        // Joins a task made in this run, with the ids the store adopted, to a project that was in
        // the file before.
        next.projectID = project.id;
        next.title = QStringLiteral("New task");
        next.createdAt = next.updatedAt = startInstant;
        AmbrelStoreTestAccess::repository(*store).upsert(next);
    }

    void secondLiveStoreOnTheSameFolderOpensNothing() {
        // Both stores live in this one process, so the hold has to set one opening of the folder
        // against another; a lock that belonged to the process as a whole would let the second in.
        auto first = liveStore();
        QVERIFY(!first->runsInMemory());
        const QByteArray bytes = fileBytes(dataFile());
        m_settings->writes.clear();
        {
            auto second = liveStore();
            verifyMemoryMode(*second, QStringLiteral("数据文件 %1 正被另一个 Ambrel 使用。\n"));
        }
        QCOMPARE(fileBytes(dataFile()), bytes);
        QVERIFY(m_settings->writes.isEmpty());
        // The first keeps writing, and once it is gone the folder is free again.
        AmbrelStoreTestAccess::repository(*first).upsert(stageAt("2026-02-02T00:00:00Z"));
        // Saving goes on after upsert() has returned, so the file is compared once the writes have
        // ended.
        QVERIFY(writesEnded(*first));
        QVERIFY(fileBytes(dataFile()) != bytes);
        first.reset();
        QVERIFY(!liveStore()->runsInMemory());
    }

    // The data folder deleted while a run lasts: its next save takes the
    // folder's lock again, so one writer keeps it whichever run comes first.
    void deletedFolderKeepsOneWriter_data() {
        QTest::addColumn<bool>("firstSavesBeforeSecondStarts");
        QTest::newRow("first saves, then a second starts") << true;
        QTest::newRow("a second starts, then the first saves") << false;
    }
    void deletedFolderKeepsOneWriter() {
        QFETCH(bool, firstSavesBeforeSecondStarts);
        auto first = liveStore();
        QVERIFY(!first->runsInMemory());
        // The first store goes on holding a folder that no longer has a name. Whoever creates the
        // folder anew makes a different one, on which that hold means nothing.
        QVERIFY(QDir(dataFolder()).removeRecursively());
        if (firstSavesBeforeSecondStarts) {
            AmbrelStoreTestAccess::repository(*first).upsert(stageAt("2026-02-02T00:00:00Z"));
            QVERIFY(writesEnded(*first));
            // The save created folder and file again, so these bytes are the first store's, and
            // the refused second start must leave them alone.
            const QByteArray bytes = fileBytes(dataFile());
            {
                auto second = liveStore();
                verifyMemoryMode(*second, QStringLiteral("数据文件 %1 正被另一个 Ambrel 使用。\n"));
            }
            QCOMPARE(fileBytes(dataFile()), bytes);
            return;
        }
        auto second = liveStore();
        // The new folder is free, since the first run has not saved since the deletion, so the
        // second start creates it and becomes its writer.
        QVERIFY(!second->runsInMemory());
        const QByteArray bytes = fileBytes(dataFile());
        // The first's save is refused on its thread, in the words a refused
        // start uses.
        AmbrelStoreTestAccess::repository(*first).upsert(stageAt("2026-02-02T00:00:00Z"));
        QVERIFY(writesEnded(*first));
        QCOMPARE(fileBytes(dataFile()), bytes);
        // The refused change is not dropped: it stays pending in the first store, and the notice
        // says why.
        QVERIFY(first->savePending());
        const QString notice = first->dataFolderNotice().value_or(QString());
        QVERIFY2(notice.startsWith(QStringLiteral("数据文件 %1 正被另一个 Ambrel 使用").arg(dataFile())),
                 qPrintable(notice));
        // The first's end leaves the second's hold alone.
        first.reset();
        // A third start is refused because the second store still lives. Had the first released
        // the wrong hold on its way out, this start would have opened the file.
        QVERIFY(liveStore()->runsInMemory());
    }

    // The lock is the folder's own, not a file in it: a lock file that a sync
    // tool carries from another machine, replaces or copies, or that an
    // older run left, neither blocks a start nor lets a second run on this
    // machine in; and a run leaves no file of its own to carry.
    void lockFilesInTheFolderNeitherBlockNorAdmit() {
        QDir().mkpath(dataFolder());
        const QString lockFile = dataFile() + QStringLiteral(".lock");
        // Writes the whole file under a temporary name and renames it into place, so an existing
        // lock file is replaced by a new inode and not changed in place.
        const auto writeLockFile = [&](const QString& path, const QByteArray& host) {
            QFile file(path + QStringLiteral(".tmp"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("4242\nAmbrel\n" + host + "\n");
            file.close();
            // As a sync tool puts a file in place.
            QVERIFY(::rename(QFile::encodeName(file.fileName()).constData(),
                             QFile::encodeName(path).constData()) == 0);
        };
        writeLockFile(lockFile, "laptop");
        auto first = liveStore();
        QVERIFY(!first->runsInMemory());
        // Swaps the file while the first store runs. A lock taken on the old file would not cover
        // the new one, and the start below would then be let in.
        writeLockFile(lockFile, "desktop");
        writeLockFile(dataFile() + QStringLiteral(".sync-conflict-20261214-224611-ABCDEF7.lock"), "desktop");
        QVERIFY(liveStore()->runsInMemory());
        AmbrelStoreTestAccess::repository(*first).upsert(stageAt("2026-02-02T00:00:00Z"));
        first.reset();
        // Hidden files are listed too, so a dot file left by a run would show. The three names
        // expected are the data file and the two lock files this test put there.
        QStringList entries = QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden);
        entries.sort();
        QCOMPARE(entries,
                 (QStringList{QStringLiteral("ambrel-v1.json"), QStringLiteral("ambrel-v1.json.lock"),
                              QStringLiteral("ambrel-v1.json.sync-conflict-20261214-224611-ABCDEF7.lock")}));
        // The lock files are still in place and the holder is gone, so this start shows that their
        // presence does not block.
        QVERIFY(!liveStore()->runsInMemory());
    }

    // Another process holding the folder, as a second Ambrel on this machine
    // does; its end lets the next start have it.
    void folderHeldByAnotherProcessOpensInMemory() {
        QDir().mkpath(dataFolder());
        writeDataFile();
        QProcess holder;
        // With --close the flock process alone keeps the lock, and the shell it starts does not
        // inherit it. So the process to be named is the one QProcess started, and killing it frees
        // the folder even though the sleep may live on.
        holder.start(QStringLiteral("flock"),
                     {QStringLiteral("--exclusive"), QStringLiteral("--close"), dataFolder(),
                      QStringLiteral("-c"), QStringLiteral("echo held; exec sleep 60")});
        QVERIFY(holder.waitForStarted());
        QByteArray said;
        // "held" is printed by the command, which flock runs once it has the lock, so the start
        // below cannot come too early. The output is collected because it may arrive in pieces.
        QTRY_VERIFY((said += holder.readAllStandardOutput()).contains("held"));
        const QByteArray bytes = fileBytes(dataFile());
        {
            auto second = liveStore();
            // Passes the holder's process id, since the label and message must name that process
            // and not this one.
            verifyMemoryMode(*second, QStringLiteral("数据文件 %1 正被另一个 Ambrel 使用。\n"), holder.processId());
        }
        QCOMPARE(fileBytes(dataFile()), bytes);
        holder.kill();
        QVERIFY(holder.waitForFinished());
        QVERIFY(!liveStore()->runsInMemory());
    }

    // A holder started with another runtime folder (through su or ssh)
    // listens where this run never looks: the run says it cannot reach it
    // and why, never that it does not answer.
    void folderHeldFromAnotherRuntimeFolderIsSaidToBeOutOfReach_data() {
        QTest::addColumn<bool>("english");
        // Empty means that the variable is removed from the holder's environment, not that it is
        // set to an empty text.
        QTest::addColumn<QString>("runtime");
        // Pieces that must each appear somewhere in the run's texts; %1 stands for this run's
        // runtime folder and %2 for the holder's process id.
        QTest::addColumn<QStringList>("said");
        QTest::newRow("another folder")
            << false << u"/run/user/elsewhere"_s
            << QStringList{u"本次运行联系不到它：它的运行时文件夹（XDG_RUNTIME_DIR）是 /run/user/elsewhere，本次运行的是 %1，"
                           u"例如经由 su 或 ssh 启动时就会这样。"_s,
                           u"数据文件正被另一个 Ambrel（进程 %2）使用，它在另一个运行时文件夹中，本次运行联系不到它；"
                           u"本次运行只保存在内存中。"_s};
        QTest::newRow("none set") << false << QString()
                                  << QStringList{u"它的运行时文件夹（XDG_RUNTIME_DIR）是 未设置，本次运行的是 %1"_s};
        QTest::newRow("English")
            << true << u"/run/user/elsewhere"_s
            << QStringList{u"this run cannot reach it: its runtime folder (XDG_RUNTIME_DIR) is /run/user/elsewhere and "
                           u"this run's is %1, as when one was started through su or ssh."_s,
                           u"The data file is in use by another Ambrel (process %2) in another runtime folder, which "
                           u"this run cannot reach; this run keeps its changes in memory only."_s};
    }
    void folderHeldFromAnotherRuntimeFolderIsSaidToBeOutOfReach() {
        QFETCH(bool, english);
        QFETCH(QString, runtime);
        QFETCH(QStringList, said);
        QDir().mkpath(dataFolder());
        writeDataFile();
        // A copy of this test's environment with one variable changed for the holder. This run
        // keeps its own, so the two folders named in the message can be told apart.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (runtime.isEmpty())
            environment.remove(u"XDG_RUNTIME_DIR"_s);
        else
            environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        QProcess holder;
        holder.setProcessEnvironment(environment);
        holder.start(u"flock"_s, {u"--exclusive"_s, u"--close"_s, dataFolder(), u"-c"_s, u"echo held; exec sleep 60"_s});
        QVERIFY(holder.waitForStarted());
        // A failed check returns from the test at once, so the holder is stopped by a guard on
        // every way out. The guard is declared after the process and therefore runs before the
        // process object is destroyed.
        const auto stopHolder = qScopeGuard([&] {
            holder.kill();
            holder.waitForFinished();
        });
        QByteArray output;
        QTRY_VERIFY((output += holder.readAllStandardOutput()).contains("held"));
        // Switched before the start, because the connection label keeps the language the run began
        // with.
        if (english)
            AmbrelLocalization::setPreference(AppLanguage::english, false);
        auto second = liveStore();
        QVERIFY(second->runsInMemory());
        const QString pid = QString::number(holder.processId());
        // The expected pieces are spread over the message, the label and the holder line, so the
        // three are joined and searched as one text.
        const QString texts = second->errorMessage().value_or(QString()) + u'\n' + second->connectionLabel() +
                              u'\n' + second->memoryModeHolderLine().value_or(QString());
        // replace() is used instead of arg(), which fills the lowest marker it finds: in a piece
        // with %2 alone, arg() would put the runtime folder where the process id belongs.
        // QString(line) makes a copy, as replace() changes the text in place.
        for (const QString& line : said)
            QVERIFY2(texts.contains(QString(line)
                                        .replace(u"%1"_s, qEnvironmentVariable("XDG_RUNTIME_DIR"))
                                        .replace(u"%2"_s, pid)),
                     qPrintable(texts));
        QVERIFY2(!texts.contains(u"没有回应"_s) && !texts.contains(u"does not answer"_s), qPrintable(texts));
    }

    void switchesOfTheWrongTypeReadAsAbsent_data() {
        QTest::addColumn<QVariant>("stored");
        // Just the boolean false and the text "false" switch off; any other value listed here
        // counts as absent, and an absent switch is on.
        QTest::addColumn<bool>("enabled");
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("false") << QVariant(false) << false;
        // An INI settings file keeps a boolean as text, so this is how a stored false can come
        // back.
        QTest::newRow("false as settings text") << QVariant(QStringLiteral("false")) << false;
        QTest::newRow("other text") << QVariant(QStringLiteral("no")) << true;
        // QVariant's own conversion would turn 0 into false; the expected true shows that the
        // switch is not read that way.
        QTest::newRow("number") << QVariant(0) << true;
        QTest::newRow("list") << QVariant(QStringList{QStringLiteral("false")}) << true;
    }

    void switchesOfTheWrongTypeReadAsAbsent() {
        QFETCH(QVariant, stored);
        QFETCH(bool, enabled);
        // In the "absent" row nothing is stored, so the three switches fall back to their
        // defaults.
        if (stored.isValid())
            for (const char* key : {"localCodexCaptureEnabled", "localCodexMemoryContextEnabled", "customAPICaptureEnabled"})
                m_settings->setValue(QString::fromLatin1(key), stored);
        auto store = std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::syntheticEmpty, nullptr, services());
        QCOMPARE(store->localCodexEnabled(), enabled);
        QCOMPARE(store->localCodexMemoryEnabled(), enabled);
        QCOMPARE(store->customAPIEnabled(), enabled);
    }

    void aGivenProviderReplacesOnlyTheLocalCodexEngine_data() {
        // Kept as an int in the table and turned back into a launch mode when the store is built.
        QTest::addColumn<int>("mode");
        QTest::newRow("live") << int(AmbrelLaunchMode::live);
        QTest::newRow("demo") << int(AmbrelLaunchMode::syntheticHome);
    }

    void aGivenProviderReplacesOnlyTheLocalCodexEngine() {
        QFETCH(int, mode);
        auto provider = std::make_unique<CountingProvider>();
        // Ownership moves into the store below, so this pointer is for looking only and is good as
        // long as the store lives.
        CountingProvider* counting = provider.get();
        AmbrelStoreServices s = services();
        auto secrets = std::make_shared<MemorySecretStore>();
        // Keeps a handle on the secret store that this run uses, so that the test can add a
        // configuration and later make it fail.
        s.secrets = secrets;
        AmbrelStore store(nullptr, AmbrelLaunchMode::Value(mode), std::move(provider), s);
        // Building the store must not ask the provider anything. Whatever is counted after this
        // comes from the test's own calls.
        QCOMPARE(counting->calls.load(), 0);

        using A = CaptureCandidateProviderAvailability;
        QCOMPARE(AmbrelStoreTestAccess::captureCandidateCoordinator(store).availability(), A::loggedOut);
        QCOMPARE(counting->calls.load(), 1);
        QCOMPARE(AmbrelStoreTestAccess::localRuleCoordinator(store).availability(), A::available);
        // The endpoint's configuration is read afresh on every call; a
        // keychain that fails reads as none.
        CaptureCandidateCoordinator& endpoint = AmbrelStoreTestAccess::customAPICoordinator(store);
        QCOMPARE(endpoint.availability(), A::notConfigured);
        // Saved behind the store's back, through the same secrets. The host ends in .invalid, a
        // reserved name that does not resolve, so the change to available comes from the stored
        // configuration and not from reaching a server.
        ModelAPICredentialStore(secrets).save(ModelAPIConfiguration{ModelAPIProviderKind::openAICompatible,
                                                                    QUrl(QStringLiteral("https://models.invalid/v1")),
                                                                    QStringLiteral("m"), QStringLiteral("k")});
        QCOMPARE(endpoint.availability(), A::available);
        secrets->setFailure(SecretStoreError(SecretStoreError::noBackendAvailable, SecretStoreError::Cause::noService, QStringLiteral("no service")));
        // The configuration is still stored, but it can no longer be read: the failure turns into
        // "not configured" and does not come out of the call as an error.
        QCOMPARE(endpoint.availability(), A::notConfigured);
    }

    void unwritableSettingsDoNotStopTheRun() {
        // The settings file's place is taken by a folder: no write can land.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/kavrin/Ambrel.conf");
        QVERIFY(QDir().mkpath(config));
        AmbrelStoreServices s = services();
        // Drops the recording settings, which would accept any write and so hide the blocked file.
        s.settings = nullptr;
        {
            AmbrelStore store(nullptr, AmbrelLaunchMode::live, nullptr, s);
            QVERIFY(!store.runsInMemory());
            // The owner's id cannot be saved, yet the run must still have one to put on its
            // records.
            QVERIFY(!AmbrelStoreTestAccess::ownerID(store).isNull());
        }
        // Blocked settings do not affect the data file: the stage created by this start is on
        // disk.
        QCOMPARE(FileAmbrelRepository(dataFile()).fetchStages().size(), 1);
        // init() redirects the data folder alone, so this one lies outside what the fixture cleans
        // up and would block the settings of later tests.
        QVERIFY(QDir(config).removeRecursively());
    }

    void demoModesTouchNoIdentityAndNoDataFile_data() {
        QTest::addColumn<int>("mode");
        // Doubles as the switch for the other expectations: 0 also means no advice and no selected
        // project.
        QTest::addColumn<int>("projects");
        QTest::newRow("filled") << int(AmbrelLaunchMode::syntheticHome) << 3;
        QTest::newRow("empty") << int(AmbrelLaunchMode::syntheticEmpty) << 0;
    }

    void demoModesTouchNoIdentityAndNoDataFile() {
        QFETCH(int, mode);
        QFETCH(int, projects);
        auto store = std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::Value(mode), nullptr, services());
        QCOMPARE(store->connectionLabel(), QStringLiteral("演示数据 · 不会保存"));
        QCOMPARE(store->errorMessage(), std::nullopt);
        QCOMPARE(store->projects().size(), projects);
        QCOMPARE(store->advice().size(), projects ? 1 : 0);
        // A fixed id from the sample data, so the same project is selected at each start of the
        // filled demo.
        QCOMPARE(store->selectedProjectID(),
                 projects ? std::optional<QUuid>(QUuid::fromString(QStringLiteral("40000000-0000-0000-0000-000000000001")))
                          : std::nullopt);
        QCOMPARE(AmbrelStoreTestAccess::ownerID(*store), SyntheticAmbrelFixtures::ownerID());
        // Checks reads as well as writes: a demo must not even look up the real identities, let
        // alone change them.
        QVERIFY(!m_settings->reads.contains(QStringLiteral("localOwnerID")));
        QVERIFY(!m_settings->reads.contains(QStringLiteral("localStageID")));
        QVERIFY(m_settings->writes.isEmpty());
        QVERIFY(!QFileInfo::exists(dataFile()));
        // The agent workspace lives in a folder of the run's own, outside the data folder.
        QVERIFY(store->agentSyncFolder().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/ambrel-demo-")));
        QVERIFY(!QFileInfo::exists(dataFolder()));
        // Neither check runs in a demo, and the labels say so at once.
        QCOMPARE(store->localCodexStatusLabel(), QStringLiteral("演示模式下不检查本机 Codex"));
        QCOMPARE(store->reminderPermissionLabel(), QStringLiteral("演示模式下不检查提醒权限"));
    }
};

// No window is needed, so a core application is enough; it supplies the event loop that the QTRY
// waits depend on. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(tst_AmbrelStoreStartup)
#include "tst_AmbrelStoreStartup.moc"
