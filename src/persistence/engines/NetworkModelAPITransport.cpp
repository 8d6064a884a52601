/*
 * Sends one HTTP request over Qt Network and blocks the calling thread until there is a reply or a
 * reason to give up. A request must first pass refuseUnsafe, so nothing is sent before its scheme,
 * host, method and headers are checked. A local event loop then drives the reply, while a poll
 * timer and a deadline timer can abort it. The handlers and the code after the loop share one stop
 * value, which records what ended the send. That value, then Qt's own error, decides between a
 * returned response and a ModelAPITransportError.
 */
#include "engines/NetworkModelAPITransport.h"

#include "engines/ModelAPIConfiguration.h"
#include "engines/ModelAPITransportError.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>

namespace {

// Bytes from 0x80 up pass: the cast keeps them from comparing as negative where char is signed.
// "GET" passes, "GET /" fails at its space.
bool isToken(const QByteArray& text) {
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == ':' || c == 0x7F)
            return false;
    return true;
}

void refuseUnsafe(const ModelAPIHTTPRequest& request) {
    const QString scheme = request.url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        throw ModelAPITransportError(ModelAPITransportError::refused,
                                     QStringLiteral("only http and https are sent"));
    if (request.url.host().isEmpty())
        throw ModelAPITransportError(ModelAPITransportError::refused, QStringLiteral("no host"));
    if (scheme == u"http" && !isLoopbackHost(request.url.host()))
        throw ModelAPITransportError(ModelAPITransportError::refused,
                                     QStringLiteral("plain http only to a loopback host"));
    if (!isToken(request.method))
        throw ModelAPITransportError(ModelAPITransportError::refused, QStringLiteral("malformed method"));
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
        // The value is not named: it may be the key.
        if (!isToken(it.key().toUtf8()) || containsControlCharacter(it.value()))
            throw ModelAPITransportError(ModelAPITransportError::refused,
                                         QStringLiteral("control character in header ") + it.key().left(40));
    }
}

// Qt reports 4xx and 5xx replies as errors; they are replies all the same.
bool isStatusError(QNetworkReply::NetworkError error) {
    // Qt puts status 404 in the first range and 503 in the last, but maps 400 to
    // ProtocolInvalidOperationError, which lies outside both and needs its own test.
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

} // namespace

NetworkModelAPITransport::NetworkModelAPITransport(std::chrono::milliseconds timeout, qint64 bodyLimit)
    : m_timeout(timeout), m_bodyLimit(bodyLimit) {}

ModelAPIHTTPResponse NetworkModelAPITransport::send(const ModelAPIHTTPRequest& request,
                                                    const ParseCancellationToken& cancellation,
                                                    QDeadlineTimer callerDeadline) const {
    refuseUnsafe(request);
    if (cancellation.isCancelled())
        throw ModelAPITransportError(ModelAPITransportError::cancelled);
    // The tighter bound wins: with a 60 s timeout and 1.5 s left to the caller, the limit is 1500
    // ms. The cast drops fractions, so 0.4 ms left becomes 0 and counts as timed out below.
    const std::chrono::milliseconds limit =
        callerDeadline.isForever()
            ? m_timeout
            : std::min(m_timeout, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      callerDeadline.remainingTimeAsDuration()));
    if (limit <= std::chrono::milliseconds(0))
        throw ModelAPITransportError(ModelAPITransportError::timedOut, QStringLiteral("no time left to send"));

    // One manager per send, on the calling worker thread: sends share nothing.
    QNetworkAccessManager manager;
    // A local model server is never reached through a proxy.
    if (isLoopbackHost(request.url.host()))
        manager.setProxy(QNetworkProxy::NoProxy);

    QNetworkRequest networkRequest(request.url);
    // The key rides in a header: never follow a redirect to another origin.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::SameOriginRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // No transfer timeout: it restarts on every byte, so a server that
    // drips its reply would hold the capture for ever. The deadline below
    // counts from here instead.
    networkRequest.setTransferTimeout(0);
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        networkRequest.setRawHeader(it.key().toUtf8(), it.value().toUtf8());

    QNetworkReply* reply = request.body
                               ? manager.sendCustomRequest(networkRequest, request.method, *request.body)
                               : manager.sendCustomRequest(networkRequest, request.method);
    // Caps what Qt holds unread at one chunk, so a large body cannot pile up before drain has
    // counted it.
    reply->setReadBufferSize(readChunk);

    // The first cause to end the send stays: each handler acts only while this is none.
    enum class Stop { none, limit, cancel, deadline };
    Stop stop = Stop::none;
    ModelAPIHTTPResponse response;
    const auto drain = [&] {
        while (stop == Stop::none && reply->bytesAvailable() > 0) {
            response.body += reply->read(readChunk);
            // A body of exactly the limit passes. With the defaults, eight full chunks make 524288
            // bytes and one byte more trips it.
            if (response.body.size() > m_bodyLimit) {
                // Set before abort(), which emits finished and leaves a cancel error on the reply;
                // after the loop only this value tells the limit, a cancel and the deadline apart.
                stop = Stop::limit;
                response.bodyLimitExceeded = true;
                reply->abort();
            }
        }
    };
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The token has no signal; a short poll keeps a cancel prompt.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stop == Stop::none && cancellation.isCancelled()) {
            stop = Stop::cancel;
            reply->abort();
        }
    });
    poll.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        if (stop == Stop::none && !reply->isFinished()) {
            stop = Stop::deadline;
            reply->abort();
        }
    });
    deadline.start(limit);
    // A quit() before exec() is lost, so entering the loop with a finished reply would wait for a
    // signal that has already passed.
    if (!reply->isFinished())
        loop.exec();
    poll.stop();
    deadline.stop();
    // Takes the bytes still buffered when the reply finished; after a stop it reads nothing. It
    // can itself cross the limit, so stop is examined only after it.
    drain();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    response.retryAfter = reply->rawHeader("Retry-After");
    const QNetworkReply::NetworkError error = reply->error();
    const QString detail = reply->errorString();
    delete reply;

    if (stop == Stop::cancel)
        throw ModelAPITransportError(ModelAPITransportError::cancelled);
    if (stop == Stop::deadline)
        throw ModelAPITransportError(ModelAPITransportError::timedOut,
                                     QStringLiteral("no complete reply within %1 ms").arg(limit.count()));
    response.statusCode = status.isValid() ? status.toInt() : 0;
    // Comes before the error checks: the abort left an error on the reply that would otherwise
    // turn the cut body into a timeout.
    if (stop == Stop::limit)
        return response;
    // A 500 reply returns as a response, while a connection lost after a 200 status is no status
    // error and ends in failed.
    if (error == QNetworkReply::NoError || (isStatusError(error) && status.isValid()))
        return response;
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw ModelAPITransportError(ModelAPITransportError::timedOut, detail);
    throw ModelAPITransportError(ModelAPITransportError::failed, detail);
}
