#pragma once

#include "engines/ModelAPIHTTPTransport.h"

#include <chrono>

// The transport over Qt Network. It sends once and never retries; redirects
// are followed only within the request's scheme, host and port, TLS errors
// are never ignored, plain http goes only to loopback hosts, and a body is
// read only up to `bodyLimit` bytes (plus at most one read chunk): past it the
// reply is aborted and returned with bodyLimitExceeded.
class NetworkModelAPITransport final : public ModelAPIHTTPTransport {
public:
    static constexpr qint64 defaultBodyLimit = 524'288;
    static constexpr qint64 readChunk = 64 * 1024;

    // `timeout` bounds each send, counted from the send, and the caller's
    // deadline may end it sooner: a reply still incomplete then is cancelled
    // (timedOut), however steadily its bytes arrive.
    explicit NetworkModelAPITransport(std::chrono::milliseconds timeout = std::chrono::seconds(60),
                                      qint64 bodyLimit = defaultBodyLimit);

    ModelAPIHTTPResponse send(const ModelAPIHTTPRequest& request, const ParseCancellationToken& cancellation,
                              QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever)) const override;
    std::chrono::milliseconds timeout() const override { return m_timeout; }

private:
    std::chrono::milliseconds m_timeout;
    qint64 m_bodyLimit;
};
