#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

// One request to the model endpoint.
struct ModelAPIHTTPRequest {
    QUrl url;
    QByteArray method = "POST";
    // Header fields and their values; the order is not significant.
    QMap<QString, QString> headers;
    std::optional<QByteArray> body;

    friend bool operator==(const ModelAPIHTTPRequest&, const ModelAPIHTTPRequest&) = default;
};
