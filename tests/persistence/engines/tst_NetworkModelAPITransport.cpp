#include "engines/ModelAPITransportError.h"
#include "engines/NetworkModelAPITransport.h"

#include "persistence/engines/LoopbackHTTPServer.h"

#include <QElapsedTimer>
#include <QSslKey>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ScriptedReply)

namespace {

ModelAPIHTTPRequest post(const QUrl& url, const QString& key = u"sk-transport-1"_s) {
    ModelAPIHTTPRequest request;
    request.url = url;
    request.headers = {{u"Content-Type"_s, u"application/json"_s}, {u"Authorization"_s, u"Bearer "_s + key}};
    request.body = QByteArray("{\"model\":\"m\"}");
    return request;
}

ModelAPITransportError::Code failureOf(const NetworkModelAPITransport& transport,
                                       const ModelAPIHTTPRequest& request,
                                       const ParseCancellationToken& token = {}) {
    try {
        transport.send(request, token);
    } catch (const ModelAPITransportError& error) {
        return error.code();
    }
    QTest::qFail("the send did not fail", __FILE__, __LINE__);
    return ModelAPITransportError::failed;
}

// The most a loopback connection can hold unread in the kernel: the largest
// receive and send buffers the system lets autotuning reach.
qint64 socketBufferCeiling() {
    qint64 total = 0;
    for (const char* path : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
        QFile file(QString::fromLatin1(path));
        const QList<QByteArray> fields =
            file.open(QIODevice::ReadOnly) ? file.readAll().simplified().split(' ') : QList<QByteArray>();
        total += fields.size() == 3 ? fields[2].toLongLong() : qint64(32) * 1024 * 1024;
    }
    return total;
}

} // namespace

class TestNetworkModelAPITransport : public QObject {
    Q_OBJECT

    LoopbackHTTPServer server;

private slots:
    void everyReplyIsReturnedWithItsStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("200") << 200 << chatReply(u"好"_s);
        QTest::newRow("204 with a body") << 204 << QByteArray();
        QTest::newRow("401 with a body") << 401 << QByteArray("{\"error\":\"invalid key\"}");
        QTest::newRow("500 with a body") << 500 << QByteArray("upstream exploded");
        QTest::newRow("400") << 400 << QByteArray("bad");
        QTest::newRow("404") << 404 << QByteArray("none");
    }
    void everyReplyIsReturnedWithItsStatus() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QByteArray path = "/status/" + QByteArray::number(status);
        server.route(path, {status, {}, body});
        const auto before = server.requests().size();
        const ModelAPIHTTPResponse response =
            NetworkModelAPITransport().send(post(server.url(QString::fromLatin1(path))), {});
        QCOMPARE(response.statusCode, status);
        QCOMPARE(response.body, body);
        QVERIFY(!response.bodyLimitExceeded);
        // Sent once, as given.
        const auto requests = server.requests().mid(before);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, "POST");
        QCOMPARE(requests[0].headers.value("authorization"), "Bearer sk-transport-1");
        QCOMPARE(requests[0].headers.value("content-type"), "application/json");
        QCOMPARE(requests[0].body, "{\"model\":\"m\"}");
    }

    // The body is read only up to the limit, whatever the status; a much
    // larger body is never read whole.
    void bodyIsCutAtTheLimit_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("exceeded");
        const qint64 limit = NetworkModelAPITransport::defaultBodyLimit;
        QTest::newRow("200, exactly the limit") << 200 << limit << false;
        QTest::newRow("200, one byte more") << 200 << limit + 1 << true;
        // More than the kernel can buffer, so that the server can only have
        // sent it all if the client read it all, however late the client is
        // to stop.
        const qint64 huge = 2 * socketBufferCeiling() + qint64(16) * 1024 * 1024;
        QTest::newRow("200, beyond the socket buffers") << 200 << huge << true;
        QTest::newRow("500, beyond the socket buffers") << 500 << huge << true;
    }
    void bodyIsCutAtTheLimit() {
        QFETCH(int, status);
        QFETCH(qint64, size);
        QFETCH(bool, exceeded);
        LoopbackHTTPServer big;
        ScriptedReply reply;
        reply.status = status;
        reply.streamedBytes = size;
        big.route("/big", reply);
        const ModelAPIHTTPResponse response = NetworkModelAPITransport().send(post(big.url(u"/big"_s)), {});
        QCOMPARE(response.statusCode, status);
        QCOMPARE(response.bodyLimitExceeded, exceeded);
        const qint64 limit = NetworkModelAPITransport::defaultBodyLimit;
        if (exceeded) {
            QVERIFY(response.body.size() > limit);
            QVERIFY(response.body.size() <= limit + NetworkModelAPITransport::readChunk);
        } else {
            QCOMPARE(response.body.size(), size);
        }
        if (size > 4 * limit)
            QVERIFY2(big.streamedSoFar() < size, "the whole body was read");
    }

    // The endpoint never answers while the test lasts: only the transfer's
    // own time-out can end the send.
    void slowEndpointTimesOut() {
        server.route("/slow", {200, {}, chatReply(u"late"_s), -1, 600000});
        QCOMPARE(failureOf(NetworkModelAPITransport(300ms), post(server.url(u"/slow"_s))),
                 ModelAPITransportError::timedOut);
    }

    // One deadline for the whole send, counted from the send: a reply that
    // keeps trickling in (each byte well inside the deadline) or that stalls
    // after its headers ends there all the same. The server would go on for
    // far longer than any test should take.
    void deadlineCountsFromTheSend_data() {
        QTest::addColumn<ScriptedReply>("reply");
        ScriptedReply drip;
        drip.body = QByteArray(400, ' ');
        drip.dripIntervalMs = 40;
        QTest::newRow("a byte every 40 ms") << drip;
        ScriptedReply stall;
        stall.body = "{\"choices\":";
        stall.announcedLength = 4000;
        stall.holdOpen = true;
        QTest::newRow("stalls after the headers") << stall;
    }
    void deadlineCountsFromTheSend() {
        QFETCH(ScriptedReply, reply);
        const QByteArray path = "/deadline/" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
        server.route(path, reply);
        const auto dripped = server.drippedSoFar();
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureOf(NetworkModelAPITransport(1200ms), post(server.url(QString::fromLatin1(path)))),
                 ModelAPITransportError::timedOut);
        QVERIFY(clock.elapsed() >= 1200);
        if (reply.dripIntervalMs > 0) {
            // Bytes kept coming, so a timeout that restarts on each byte would never have fired.
            QVERIFY(server.drippedSoFar() - dripped >= 2);
            QVERIFY(server.drippedSoFar() - dripped < reply.body.size());
        }
    }

    // Cancelled once the request has reached the server, which then says
    // nothing or stops after the headers; without the cancel the send would
    // wait for its 60 s time-out.
    void cancellingEndsTheWait_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::newRow("no answer yet") << ScriptedReply{200, {}, chatReply(u"late"_s), -1, 600000};
        ScriptedReply stall{200, {}, "{\"choices\":["};
        stall.announcedLength = 4000;
        stall.holdOpen = true;
        QTest::newRow("stalls after the headers") << stall;
    }
    void cancellingEndsTheWait() {
        QFETCH(ScriptedReply, reply);
        const QByteArray path = "/hang/" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
        server.route(path, reply);
        const auto before = server.requests().size();
        ParseCancellationToken token;
        // The send runs on a worker, as in the application; the cancel comes from here.
        auto result = QtConcurrent::run(
            [&] { return failureOf(NetworkModelAPITransport(), post(server.url(QString::fromLatin1(path))), token); });
        // The worker uses this frame: it must end before the frame does, even when a check fails.
        const auto joinWorker = qScopeGuard([&] {
            token.cancel();
            result.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() > before || result.isFinished(), 30000);
        // Past the headers, when there are any.
        QTest::qWait(200);
        token.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(result.isFinished(), 5000);
        QCOMPARE(result.result(), ModelAPITransportError::cancelled);
    }

    void connectionClosedMidBodyIsAFailure() {
        server.route("/cut", {200, {}, QByteArray("{\"choices\":[{\"mess"), 4000});
        QCOMPARE(failureOf(NetworkModelAPITransport(), post(server.url(u"/cut"_s))),
                 ModelAPITransportError::failed);
    }

    void redirectsStayOnTheOrigin() {
        LoopbackHTTPServer elsewhere;
        elsewhere.route("/v1/chat/completions", {200, {}, chatReply(u"stolen"_s)});
        server.route("/away",
                     {307, {{"Location", elsewhere.url(u"/v1/chat/completions"_s).toEncoded()}}, "moved"});
        QCOMPARE(failureOf(NetworkModelAPITransport(), post(server.url(u"/away"_s))),
                 ModelAPITransportError::failed);
        QCOMPARE(elsewhere.connections(), 0);

        // Within the origin the redirect is followed, key and body included.
        server.route("/here", {307, {{"Location", "/moved-here"}}, "moved"});
        server.route("/moved-here", {200, {}, chatReply(u"ok"_s)});
        const ModelAPIHTTPResponse response =
            NetworkModelAPITransport().send(post(server.url(u"/here"_s)), {});
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(server.requests().constLast().path, "/moved-here");
        QCOMPARE(server.requests().constLast().headers.value("authorization"), "Bearer sk-transport-1");
    }

    void unsafeRequestsAreNeverSent_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("value");
        const QUrl local = QUrl(u"http://127.0.0.1:9/v1"_s);
        QTest::newRow("http to a remote host")
            << QUrl(u"http://example.com/v1"_s) << u"Authorization"_s << u"Bearer k"_s;
        QTest::newRow("file") << QUrl(u"file:///etc/hostname"_s) << u"Authorization"_s << u"Bearer k"_s;
        QTest::newRow("ftp") << QUrl(u"ftp://127.0.0.1/x"_s) << u"Authorization"_s << u"Bearer k"_s;
        QTest::newRow("CRLF in a value") << local << u"x-api-key"_s << u"k\r\nHost: evil"_s;
        QTest::newRow("LF in a value") << local << u"x-api-key"_s << u"k\nX: 1"_s;
        QTest::newRow("NUL in a value") << local << u"x-api-key"_s << u"k\u0000"_s;
        QTest::newRow("ESC in a value") << local << u"x-api-key"_s << u"\u001b[2Jk"_s;
        QTest::newRow("newline in a name") << local << u"x-api\nkey"_s << u"k"_s;
    }
    void unsafeRequestsAreNeverSent() {
        QFETCH(QUrl, url);
        QFETCH(QString, header);
        QFETCH(QString, value);
        ModelAPIHTTPRequest request = post(url);
        request.headers.insert(header, value);
        try {
            NetworkModelAPITransport().send(request, {});
            QFAIL("sent");
        } catch (const ModelAPITransportError& error) {
            QCOMPARE(error.code(), ModelAPITransportError::refused);
            QVERIFY(!error.detail().contains(u"k\r"));
        }
    }

    // A certificate the system does not trust fails the handshake; the
    // error is never ignored, so the request never reaches the server.
    void untrustedCertificateFailsAndNothingIsSent() {
        QFile certificate(QStringLiteral(AMBREL_TEST_DATA_DIR "/tls/cert.pem"));
        QFile key(QStringLiteral(AMBREL_TEST_DATA_DIR "/tls/key.pem"));
        QVERIFY(certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(&certificate));
        tls.setPrivateKey(QSslKey(&key, QSsl::Rsa));
        LoopbackHTTPServer secure(tls);
        secure.route("/v1/chat/completions", {200, {}, chatReply(u"secret"_s)});
        QCOMPARE(failureOf(NetworkModelAPITransport(), post(secure.url(u"/v1/chat/completions"_s))),
                 ModelAPITransportError::failed);
        QVERIFY(secure.connections() > 0);
        QCOMPARE(secure.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestNetworkModelAPITransport)
#include "tst_NetworkModelAPITransport.moc"
