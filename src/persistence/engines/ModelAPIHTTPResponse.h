#pragma once

#include <QByteArray>

// What the endpoint answered, whatever the status.
struct ModelAPIHTTPResponse {
    int statusCode = 0;
    QByteArray body;
    // The body went past the transport's limit and reading stopped there, so
    // `body` is only its beginning.
    bool bodyLimitExceeded = false;
    // The "Retry-After" header as sent (seconds or an HTTP date), empty without one.
    QByteArray retryAfter;

    friend bool operator==(const ModelAPIHTTPResponse&, const ModelAPIHTTPResponse&) = default;
};
