#pragma once

#include "capture/ParseCancellationToken.h"
#include "engines/ModelAPIHTTPRequest.h"
#include "engines/ModelAPIHTTPResponse.h"

// The seam between the model endpoint provider and the network.
class ModelAPIHTTPTransport {
public:
    virtual ~ModelAPIHTTPTransport() = default;

    // Sends the request once and blocks until the reply is complete. Every
    // HTTP reply is a normal return, 4xx and 5xx included; only a missing
    // reply throws ModelAPITransportError. Cancelling `cancellation` ends the
    // wait at once. Safe to call from several threads at a time.
    virtual ModelAPIHTTPResponse send(const ModelAPIHTTPRequest& request,
                                      const ParseCancellationToken& cancellation) const = 0;
};
