/*
 * Lets a later launch hand over to a running one through a local socket. The launch connects,
 * writes "raise\n" and waits for "ok\n"; the listening run accepts on its event loop, answers and
 * emits raiseRequested. listen() takes the path over even when a file is there, so
 * handOverToRunning() has to come first, or a running instance would lose its socket. listen()
 * also records the file's device and inode, which close() compares before it unlinks.
 */
#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr QByteArrayView raiseCommand = "raise\n";
constexpr QByteArrayView acknowledgement = "ok\n";

// At least a moment for each step: a zero wait would not even look.
int remaining(const QDeadlineTimer& deadline) {
    return int(std::max<qint64>(1, deadline.remainingTime()));
}
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_path(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    close();
}

QString SingleInstance::defaultSocketPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/ambrel-%1").arg(getuid());
    return folder + QStringLiteral("/ambrel.socket");
}

std::optional<QString> SingleInstance::otherRuntimeFolder(qint64 pid) {
    // This process's file holds the environment it started with, not the one it has now.
    if (pid == qint64(::getpid()))
        return std::nullopt;
    QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
    if (pid <= 0 || !environment.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    // An environment is far smaller; past this it is not read to the end.
    constexpr qint64 largest = 1024 * 1024;
    const QByteArray bytes = environment.read(largest);
    if (bytes.isEmpty())
        return std::nullopt; // another user's process, or one that has ended
    // Stays empty when the entry is missing, so unset there equals unset here but differs from any
    // set folder.
    QString theirs;
    const QByteArray name = "XDG_RUNTIME_DIR=";
    for (const QByteArray& entry : bytes.split('\0'))
        if (entry.startsWith(name))
            theirs = QFile::decodeName(entry.sliced(name.size()));
    // Cleaned paths make "/run/user/1000/" and "/run/user/1000" the same; an empty path matches
    // only another empty one.
    const auto same = [](const QString& a, const QString& b) {
        return a == b || (!a.isEmpty() && !b.isEmpty() && QDir::cleanPath(a) == QDir::cleanPath(b));
    };
    if (same(theirs, qEnvironmentVariable("XDG_RUNTIME_DIR")))
        return std::nullopt;
    return theirs;
}

SingleInstance::HandOver SingleInstance::handOverToRunning(int timeoutMs) {
    // One deadline covers all steps: of 1000 ms, a connect that takes 300 leaves about 700 for the
    // write and the answer.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(m_path);
    // Any error other than a timeout, such as a missing file or a refused connection, counts as
    // nobody listening.
    if (!socket.waitForConnected(remaining(deadline)))
        return socket.error() == QLocalSocket::SocketTimeoutError ? HandOver::noAnswer : HandOver::noneRunning;
    socket.write(raiseCommand.data(), raiseCommand.size());
    if (!socket.waitForBytesWritten(remaining(deadline)))
        return HandOver::noAnswer;
    // Only an instance that answers counts; a listener that does not is replaced.
    while (socket.bytesAvailable() < acknowledgement.size())
        if (deadline.hasExpired() || !socket.waitForReadyRead(remaining(deadline)))
            return HandOver::noAnswer;
    return socket.readAll().startsWith(acknowledgement.toByteArray()) ? HandOver::handedOver : HandOver::noAnswer;
}

// A socket of our own rather than QLocalServer: closing that removes
// whatever file has the name by then, which may be a later run's.
bool SingleInstance::listen() {
    close();
    const QByteArray path = QFile::encodeName(m_path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero: sun_path holds 108 bytes on Linux, so 107
    // is the longest path accepted.
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // bind() creates the socket file and fails with EADDRINUSE when the name exists, even if
    // nobody listens on it.
    const auto bound = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0; };
    // A socket file left by a run that crashed, or one that did not answer.
    if (!bound() && !(errno == EADDRINUSE && ::unlink(path.constData()) == 0 && bound())) {
        ::close(fd);
        return false;
    }
    struct stat info {};
    // The mode is set before listen(), so nobody can connect while the file still has the mode the
    // umask gave it.
    if (::chmod(path.constData(), 0600) != 0 || ::stat(path.constData(), &info) != 0 || ::listen(fd, 16) != 0) {
        ::unlink(path.constData());
        ::close(fd);
        return false;
    }
    m_listener = fd;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptAll);
    return true;
}

void SingleInstance::acceptAll() {
    // One activation may stand for several waiting connections. The listener is non-blocking, so
    // accept4() fails once none is left, and that ends the loop.
    for (;;) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        auto* client = new QLocalSocket(this);
        if (!client->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            delete client;
            continue;
        }
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            const QByteArray request = client->readAll();
            if (!request.startsWith(raiseCommand.toByteArray()))
                return client->disconnectFromServer();
            client->write(acknowledgement.data(), acknowledgement.size());
            // Flushed before the signal, so the other run has its answer without waiting for what
            // the slots do.
            client->flush();
            emit raiseRequested();
        });
    }
}

void SingleInstance::close() {
    if (m_listener < 0)
        return;
    // The notifier goes before the descriptor is closed, so it never watches a closed or reused
    // number.
    delete m_notifier;
    m_notifier = nullptr;
    const QByteArray path = QFile::encodeName(m_path);
    struct stat info {};
    if (::stat(path.constData(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode)
        ::unlink(path.constData());
    ::close(m_listener);
    // Makes a second close(), such as the destructor's, return at once.
    m_listener = -1;
}
