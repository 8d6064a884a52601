#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

namespace {
constexpr QByteArrayView raiseCommand = "raise\n";
constexpr QByteArrayView acknowledgement = "ok\n";
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_path(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/ambrel-%1").arg(getuid());
    return folder + QStringLiteral("/ambrel.socket");
}

bool SingleInstance::handOverToRunning(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(raiseCommand.data(), raiseCommand.size());
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Only an instance that answers counts; a dead listener is replaced.
    while (socket.bytesAvailable() < acknowledgement.size())
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.readAll().startsWith(acknowledgement.toByteArray());
}

bool SingleInstance::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        // A socket file left by a run that crashed: nobody answered on it.
        QLocalServer::removeServer(m_path);
        if (!m_server->listen(m_path))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                const QByteArray request = client->readAll();
                if (!request.startsWith(raiseCommand.toByteArray()))
                    return client->disconnectFromServer();
                client->write(acknowledgement.data(), acknowledgement.size());
                client->flush();
                emit raiseRequested();
            });
        }
    });
    return true;
}
