#include "support/SafeFileReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

class TestSafeFileReader : public QObject {
    Q_OBJECT

private slots:
    void readsRegularFilesUpToTheCap();
    void refusesWhatIsNoRegularFile();
    void ownRegularFilesOnly();
    void windows();
    void buffersAreSizedFromTheFile();
};

void TestSafeFileReader::readsRegularFilesUpToTheCap() {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.json");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("0123456789");
    f.close();

    const auto whole = SafeFileReader::readAll(path, 10);
    QVERIFY(whole);
    QCOMPARE(whole->bytes, QByteArray("0123456789"));
    QVERIFY(whole->modifiedAt);
    QCOMPARE(whole->modifiedAt->toSecsSinceEpoch(), QFileInfo(path).lastModified().toSecsSinceEpoch());
    QVERIFY(!SafeFileReader::readAll(path, 9));

    // A symlink to a regular file is read; only what it leads to counts.
    QVERIFY(QFile::link(path, dir.filePath("link.json")));
    QVERIFY(SafeFileReader::readAll(dir.filePath("link.json"), 10));
    QVERIFY(!SafeFileReader::readAll(dir.filePath("missing.json"), 10));
}

void TestSafeFileReader::refusesWhatIsNoRegularFile() {
    QTemporaryDir dir;
    // Opening a FIFO for reading would block until a writer came; it must
    // be refused at once.
    const QString fifo = dir.filePath("fifo.json");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!SafeFileReader::readAll(fifo, 1 << 20));
    QVERIFY(!SafeFileReader::open(fifo));

    QVERIFY(QFile::link("/dev/zero", dir.filePath("zero.json")));
    QVERIFY(!SafeFileReader::readAll(dir.filePath("zero.json"), 1 << 20));
    QVERIFY(!SafeFileReader::readAll(dir.path(), 1 << 20));
}

// Where others may put entries, neither a symlink nor another user's file is
// read, and the caller learns why.
void TestSafeFileReader::ownRegularFilesOnly() {
    using Rule = SafeFileReader::Rule;
    QTemporaryDir dir;
    const QString path = dir.filePath("own.json");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{}");
    f.close();
    QString reason;
    QVERIFY(SafeFileReader::readAll(path, 10, Rule::ownRegularFileOnly, &reason));

    QVERIFY(QFile::link(path, dir.filePath("link.json")));
    QVERIFY(!SafeFileReader::readAll(dir.filePath("link.json"), 10, Rule::ownRegularFileOnly, &reason));
    QCOMPARE(reason, "Is a symbolic link");
    QVERIFY(!SafeFileReader::open(dir.filePath("link.json"), Rule::ownRegularFileOnly));

    QVERIFY(!SafeFileReader::readAll(path, 1, Rule::anyRegularFile, &reason));
    QCOMPARE(reason, "Larger than 1 bytes");
    QVERIFY(!SafeFileReader::readAll(dir.path(), 10, Rule::anyRegularFile, &reason));
    QCOMPARE(reason, "Is a directory");

    if (::geteuid() != 0)
        QSKIP("only root can give a file to another user");
    QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    QVERIFY(SafeFileReader::readAll(path, 10));
    QVERIFY(!SafeFileReader::readAll(path, 10, Rule::ownRegularFileOnly, &reason));
    QCOMPARE(reason, "Owned by another user");
}

void TestSafeFileReader::windows() {
    QTemporaryDir dir;
    const QString path = dir.filePath("session.jsonl");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("first\nsecond\nthird\n");
    f.close();

    auto file = SafeFileReader::open(path);
    QVERIFY(file);
    QCOMPARE(file->size(), 19);
    QCOMPARE(file->read(6), QByteArray("first\n"));
    QCOMPARE(file->read(100), QByteArray("second\nthird\n"));
    QCOMPARE(file->read(100), QByteArray());
    QCOMPARE(file->readAt(13, 100), QByteArray("third\n"));
    QCOMPARE(file->readAt(50, 10), QByteArray());

    SafeFileReader moved = std::move(*file);
    QCOMPARE(moved.readAt(0, 5), QByteArray("first"));
}

// A read takes memory for what the file holds, not for what the cap allows,
// and still gets what a file gained after it was opened.
void TestSafeFileReader::buffersAreSizedFromTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("small.json");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("0123456789");
    f.flush();

    const auto whole = SafeFileReader::readAll(path, qint64(64) << 20);
    QVERIFY(whole);
    QCOMPARE(whole->bytes, QByteArray("0123456789"));
    QVERIFY2(whole->bytes.capacity() < 1024, qPrintable(QString::number(whole->bytes.capacity())));

    auto file = SafeFileReader::open(path);
    QVERIFY(file);
    const auto window = file->readAt(2, qint64(16) << 20);
    QCOMPARE(window, QByteArray("23456789"));
    QVERIFY2(window->capacity() < 1024, qPrintable(QString::number(window->capacity())));
    QCOMPARE(file->read(4), QByteArray("0123"));
    // Grown since it was opened: the rest is read all the same.
    f.write(QByteArray(10000, 'x'));
    f.flush();
    QCOMPARE(file->read(qint64(16) << 20), QByteArray("456789") + QByteArray(10000, 'x'));
    QCOMPARE(file->readAt(10005, 100), QByteArray(5, 'x'));

    // A file whose size says nothing: procfs reports 0 for what it holds.
    const auto status = SafeFileReader::readAll(QStringLiteral("/proc/self/status"), 1 << 20);
    QVERIFY(status);
    QVERIFY(status->bytes.startsWith("Name:"));
    QString reason;
    QVERIFY(!SafeFileReader::readAll(QStringLiteral("/proc/self/status"), 16, SafeFileReader::Rule::anyRegularFile, &reason));
    QCOMPARE(reason, "Larger than 16 bytes");
}

QTEST_APPLESS_MAIN(TestSafeFileReader)
#include "tst_SafeFileReader.moc"
