// The hand-over between launches: a run that answers takes the request, one
// that cannot answer holds a launch for its time-out only, and a run that
// leaves after another took the socket over leaves that socket alone.
#include "platform/SingleInstance.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A run on a thread of its own, so that it answers while the test's thread
// blocks in a hand-over.
class Run {
public:
    explicit Run(const QString& path) {
        m_thread.start();
        m_instance = new SingleInstance(path);
        m_instance->moveToThread(&m_thread);
        QObject::connect(m_instance, &SingleInstance::raiseRequested, m_instance, [this] { ++m_raised; });
    }
    ~Run() {
        QMetaObject::invokeMethod(m_instance, [this] { delete m_instance; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool listen() {
        bool listening = false;
        QMetaObject::invokeMethod(
            m_instance, [&] { listening = m_instance->listen(); }, Qt::BlockingQueuedConnection);
        return listening;
    }
    void close() {
        QMetaObject::invokeMethod(m_instance, [this] { m_instance->close(); }, Qt::BlockingQueuedConnection);
    }
    int raised() const { return m_raised; }

private:
    QThread m_thread;
    SingleInstance* m_instance = nullptr;
    std::atomic<int> m_raised = 0;
};

} // namespace

class tst_SingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    QString socketPath() const { return m_folder.filePath(QStringLiteral("ambrel.socket")); }

private slots:
    void init() { QFile::remove(socketPath()); }

    void handOverReachesTheRunningOne() {
        SingleInstance launch(socketPath());
        QCOMPARE(launch.handOverToRunning(), SingleInstance::HandOver::noneRunning);
        Run running(socketPath());
        QVERIFY(running.listen());
        QCOMPARE(QFileInfo(socketPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(launch.handOverToRunning(), SingleInstance::HandOver::handedOver);
        QTRY_COMPARE(running.raised(), 1);
    }

    // A listener that never answers (a stuck run: its socket is there, its
    // event loop is not) costs a launch its time-out and no more.
    void silentRunIsNotWaitedFor() {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath());
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::listen(listener, 4), 0);

        SingleInstance launch(socketPath());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(launch.handOverToRunning(300), SingleInstance::HandOver::noAnswer);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // It starts on its own and takes the name over.
        QVERIFY(launch.listen());
        ::close(listener);
    }

    // The stuck run leaves at last: the socket it leaves behind is the new
    // run's, which a later launch still reaches.
    void lateLeaverKeepsTheNewSocket() {
        Run stuck(socketPath());
        QVERIFY(stuck.listen());
        Run taking(socketPath());
        QVERIFY(taking.listen());
        stuck.close();
        QVERIFY(QFileInfo::exists(socketPath()));
        SingleInstance launch(socketPath());
        QCOMPARE(launch.handOverToRunning(), SingleInstance::HandOver::handedOver);
        QTRY_COMPARE(taking.raised(), 1);
        QCOMPARE(stuck.raised(), 0);
        taking.close();
        QVERIFY(!QFileInfo::exists(socketPath()));
    }
};

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
