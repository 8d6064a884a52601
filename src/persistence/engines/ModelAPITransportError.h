#pragma once

#include <QString>
#include <exception>
#include <string>

// No reply came back from the model endpoint. The detail is Qt's wording of
// the network failure and never holds a header value.
class ModelAPITransportError : public std::exception {
public:
    enum Code : int {
        // Not sent: the request would leak its credentials or break its
        // headers (a scheme other than http(s), plain http to a host that is
        // not loopback, a control character in a header).
        refused = 0,
        timedOut,
        cancelled,
        // No connection, name resolution, TLS, a redirect to another origin,
        // or the connection closed before the reply was complete.
        failed,
    };

    explicit ModelAPITransportError(Code code, QString detail = {});

    Code code() const noexcept { return m_code; }
    QString detail() const { return m_detail; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Code m_code;
    QString m_detail;
    std::string m_what;
};
