/*
 * Tests making folders and writing files that only their owner may use. makeFolder and writeFile
 * return something false on success and a failure with path and reason otherwise, hence the "!" in
 * front of calls that should succeed. The tests share one temporary folder but use separate names
 * in it. They first set up an awkward umask, old file or symlink, then check modes and contents on
 * disk.
 */
#include "support/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Uses lstat, so a symlink would show its own mode and not its target's. The mask drops the file
// type but keeps the set-id and sticky bits; -1 matches no real mode.
int mode(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Returns a marker text on failure, so that an unreadable file is not taken for an empty one.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Sets the process umask for the scope of one test.
class Umask {
public:
    // umask() returns the old mask while setting the new one. The destructor puts it back even
    // when a failing check returns early, which matters because the mask holds for the whole
    // process.
    explicit Umask(mode_t mask) : m_previous(::umask(mask)) {}
    ~Umask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

} // namespace

class TestPrivateFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Missing folders are made 0700 whatever the umask; one that exists keeps its mode.
    void makesMissingFoldersPrivate() {
        // With this mask a plain mkdir for 0700 would give 0500, as 0277 takes away the owner's
        // write bit too.
        const Umask mask(0277);
        const QString root = m_dir.filePath(u"made"_s);
        QVERIFY(!PrivateFiles::makeFolder(root + u"/a/b"_s));
        QCOMPARE(mode(root), 0700);
        QCOMPARE(mode(root + u"/a"_s), 0700);
        QCOMPARE(mode(root + u"/a/b"_s), 0700);

        // chmod ignores the umask, so root really becomes 0755 here.
        QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0755), 0);
        QVERIFY(!PrivateFiles::makeFolder(root));
        QVERIFY(!PrivateFiles::makeFolder(root + u"/a/c"_s));
        QCOMPARE(mode(root), 0755);
        QCOMPARE(mode(root + u"/a/c"_s), 0700);
    }

    // The folder itself must be a real folder of the user's own; nothing is
    // made where a symlink leads.
    void refusesFoldersThatAreNotTheUsersOwn_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("symlink to a folder") << u"link"_s << u"Is a symbolic link"_s;
        QTest::newRow("dangling symlink") << u"dangling"_s << u"Is a symbolic link"_s;
        // Takes the system's own message for ENOTDIR, so the row holds whatever its wording is.
        QTest::newRow("file") << u"file"_s << qt_error_string(ENOTDIR);
        QTest::newRow("folder of another user") << u"foreign"_s << u"Owned by another user"_s;
    }
    void refusesFoldersThatAreNotTheUsersOwn() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(u"refused-"_s + kind);
        const QString target = m_dir.filePath(u"target-"_s + kind);
        if (kind == u"link") {
            QVERIFY(QDir().mkpath(target));
            QVERIFY(QFile::link(target, path));
        } else if (kind == u"dangling") {
            // The target is left unmade, so its appearance later would show that the link had been
            // followed.
            QVERIFY(QFile::link(target, path));
        } else if (kind == u"file") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(QDir().mkpath(path));
            // This branch runs as root, user 0, so any other owner makes the folder foreign.
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        const auto failure = PrivateFiles::makeFolder(path);
        QVERIFY(failure);
        QCOMPARE(failure->path, path);
        QCOMPARE(failure->reason, reason);
        // Nor is the symlink's target made on the way to a folder below it.
        if (kind == u"dangling") {
            QVERIFY(PrivateFiles::makeFolder(path + u"/inner"_s));
            QVERIFY(!QFileInfo::exists(target));
        }
    }

    // The file is private even where the umask and the old file were not,
    // and a symlink keeps leading to the file it named.
    void writesPrivateFilesInPlace() {
        // With no umask a new file would commonly come out as 0666, so the 0600 below has to come
        // from writeFile.
        const Umask mask(0);
        const QString folder = m_dir.filePath(u"written"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + u"/data.json"_s;
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QVERIFY(
            old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));

        QVERIFY(!PrivateFiles::writeFile(path, "new"));
        QCOMPARE(contents(path), QByteArray("new"));
        QCOMPARE(mode(path), 0600);
        // Hidden files are listed too, so a temporary file left behind would show up.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"data.json"_s});

        const QString link = folder + u"/link.json"_s;
        QVERIFY(QFile::link(path, link));
        // Renaming a new file onto the link's own path would replace the link and leave data.json
        // with its old contents.
        QVERIFY(!PrivateFiles::writeFile(link, "through the link"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(contents(path), QByteArray("through the link"));
        QCOMPARE(mode(path), 0600);

        // A missing parent folder makes writeFile fail, and the failure names the file that was
        // asked for, not the folder.
        const auto failure = PrivateFiles::writeFile(folder + u"/missing/data.json"_s, "x");
        QVERIFY(failure);
        QCOMPARE(failure->path, folder + u"/missing/data.json"_s);
        QVERIFY(!failure->reason.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestPrivateFiles)
#include "tst_PrivateFiles.moc"
