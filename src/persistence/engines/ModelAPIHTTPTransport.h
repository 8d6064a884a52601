#pragma once

#include "capture/ParseCancellationToken.h"
#include "engines/ModelAPIHTTPRequest.h"
#include "engines/ModelAPIHTTPResponse.h"

#include <QDeadlineTimer>

#include <chrono>

// The seam between the model endpoint provider and the network.
class ModelAPIHTTPTransport {
public:
    virtual ~ModelAPIHTTPTransport() = default;

    // Sends the request once and blocks until the reply is complete. Every
    // HTTP reply is a normal return, 4xx and 5xx included; only a missing
    // reply throws ModelAPITransportError. Cancelling `cancellation` ends the
    // wait at once; so does `deadline` (timedOut), which a caller that sends
    // twice for one request shares between the sends. Safe to call from
    // several threads at a time.
    virtual ModelAPIHTTPResponse send(const ModelAPIHTTPRequest& request, const ParseCancellationToken& cancellation,
                                      QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever)) const = 0;
    // How long one request may take in all, resends included.
    virtual std::chrono::milliseconds timeout() const = 0;
};
