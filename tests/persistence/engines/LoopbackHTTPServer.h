#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests of the model endpoint. It
// runs on a thread of its own, so a test may block in a send while it answers.
// Each path answers with its scripted reply; every request is recorded.

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct ScriptedReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Content-Length to announce when it is not the body's size (a reply cut
    // short: the connection closes after `body`).
    qint64 announcedLength = -1;
    // Wait this long before answering.
    int delayMs = 0;
    // Instead of `body`: this many bytes, written only as the client reads.
    qint64 streamedBytes = 0;
    // Instead of `body` at once: one byte of it every this many ms, the
    // connection held open until the client leaves or the body is written.
    int dripIntervalMs = 0;
    // After `body`, keep the connection open instead of closing it (with a
    // longer announced length: a reply that stalls).
    bool holdOpen = false;
};

// Decides the reply from the request, for servers that check what they get.
using Responder = std::function<ScriptedReply(const RecordedRequest&)>;

// Accepts plain connections, or TLS ones when given a configuration.
class LoopbackTcpServer : public QTcpServer {
public:
    std::optional<QSslConfiguration> tls;

protected:
    void incomingConnection(qintptr descriptor) override {
        if (!tls) {
            QTcpServer::incomingConnection(descriptor);
            return;
        }
        auto* socket = new QSslSocket(this);
        socket->setSslConfiguration(*tls);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        addPendingConnection(socket);
        socket->startServerEncryption();
    }
};

class LoopbackHTTPServer {
public:
    // With `tls`, the server speaks HTTPS with that certificate.
    explicit LoopbackHTTPServer(std::optional<QSslConfiguration> tls = std::nullopt)
        : m_state(std::make_shared<State>()) {
        m_thread.setObjectName(QStringLiteral("http-server"));
        m_thread.start();
        m_server = new LoopbackTcpServer;
        m_server->tls = std::move(tls);
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_server,
            [this] {
                m_server->listen(QHostAddress::LocalHost, 0);
                QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
                    while (QTcpSocket* socket = m_server->nextPendingConnection())
                        serve(socket);
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~LoopbackHTTPServer() {
        QMetaObject::invokeMethod(
            m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_server->serverPort(); }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(m_server->tls ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(port())
                        .arg(path));
    }
    void route(const QByteArray& path, ScriptedReply reply) {
        QMutexLocker lock(&m_state->mutex);
        m_state->routes.insert(path, std::move(reply));
    }
    // `respond` runs on the server's thread for every request to `path`.
    void route(const QByteArray& path, Responder respond) {
        QMutexLocker lock(&m_state->mutex);
        m_state->responders.insert(path, std::move(respond));
    }
    // Body bytes of dripped replies written so far.
    qint64 drippedSoFar() const {
        QMutexLocker lock(&m_state->mutex);
        return m_state->dripped;
    }
    QList<RecordedRequest> requests() const {
        QMutexLocker lock(&m_state->mutex);
        return m_state->requests;
    }
    // Bytes of streamed bodies written so far (to the kernel).
    qint64 streamedSoFar() const {
        QMutexLocker lock(&m_state->mutex);
        return m_state->streamed;
    }
    // Connections accepted, requests or not.
    int connections() const {
        QMutexLocker lock(&m_state->mutex);
        return m_state->connections;
    }

private:
    struct State {
        QMutex mutex;
        QMap<QByteArray, ScriptedReply> routes;
        QMap<QByteArray, Responder> responders;
        QList<RecordedRequest> requests;
        qint64 streamed = 0;
        qint64 dripped = 0;
        int connections = 0;
    };

    void serve(QTcpSocket* socket) {
        {
            QMutexLocker lock(&m_state->mutex);
            ++m_state->connections;
        }
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            RecordedRequest request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            const qint64 length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            ScriptedReply reply;
            Responder respond;
            {
                QMutexLocker lock(&m_state->mutex);
                m_state->requests.append(request);
                reply = m_state->routes.value(request.path, ScriptedReply{404, {}, "no route", -1, 0, 0});
                respond = m_state->responders.value(request.path);
            }
            if (respond)
                reply = respond(request);
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(reply.delayMs, socket, [this, guard, reply] {
                if (guard)
                    answer(guard, reply);
            });
        });
    }

    void answer(QTcpSocket* socket, const ScriptedReply& reply) {
        const qint64 length = reply.streamedBytes > 0      ? reply.streamedBytes
                              : reply.announcedLength >= 0 ? reply.announcedLength
                                                           : reply.body.size();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        head += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
        socket->write(head);
        if (reply.dripIntervalMs > 0) {
            auto timer = new QTimer(socket);
            auto next = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, next, body = reply.body] {
                if (*next >= body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(body.mid((*next)++, 1));
                QMutexLocker lock(&m_state->mutex);
                ++m_state->dripped;
            });
            timer->start(reply.dripIntervalMs);
            return;
        }
        if (reply.streamedBytes == 0) {
            socket->write(reply.body);
            if (!reply.holdOpen)
                socket->disconnectFromHost();
            return;
        }
        auto left = std::make_shared<qint64>(reply.streamedBytes);
        const auto feed = [this, socket, left] {
            const QByteArray chunk(64 * 1024, 'x');
            // Keep little in the socket's own buffer, so writing follows reading.
            while (*left > 0 && socket->bytesToWrite() < chunk.size()) {
                const qint64 n = qMin<qint64>(*left, chunk.size());
                socket->write(chunk.constData(), n);
                *left -= n;
                QMutexLocker lock(&m_state->mutex);
                m_state->streamed += n;
            }
            if (*left == 0 && socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
        feed();
    }

    std::shared_ptr<State> m_state;
    QThread m_thread;
    LoopbackTcpServer* m_server = nullptr;
};

// A chat-completions reply whose message content is `content`.
inline QByteArray chatReply(const QString& content) {
    QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                        {QStringLiteral("content"), content}};
    QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}};
    return QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}})
        .toJson(QJsonDocument::Compact);
}

// A Messages reply with one text block.
inline QByteArray messagesReply(const QString& text) {
    QJsonObject block{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}};
    return QJsonDocument(QJsonObject{{QStringLiteral("content"), QJsonArray{block}}})
        .toJson(QJsonDocument::Compact);
}
