#pragma once

#include "engines/ModelAPIProviderKind.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <QUrl>

// The user's one model endpoint. The key is kept exactly as typed; it lives
// only in the keychain item, never in settings, logs or error texts.
struct ModelAPIConfiguration {
    ModelAPIProviderKind kind = ModelAPIProviderKind::openAICompatible;
    QUrl baseURL;
    QString model;
    QString apiKey;

    // A model that is not blank, a key that is not empty and holds no control
    // character, an http(s) base URL with a host and without query or
    // fragment; plain http only to a loopback host, since the key travels in
    // a header.
    bool isValid() const;
    // Where requests go, derived from the base URL by the dialect's rules.
    QUrl endpointURL() const;
    // Whether the base URL comes back as this same URL, both saved with
    // toJson as keychain text and read with fromJson, and from the encoded
    // text the settings show for it. Some do not (a lone surrogate anywhere
    // in it): the settings refuse those instead of saving another URL.
    bool baseURLLoadsBack() const;
    // "<kind> · <host or —> · <model>" for the settings.
    QString summaryLabel() const;

    // The keychain value: the four keys "kind", "baseURL", "model", "apiKey".
    QJsonObject toJson() const;
    // Every key is required; throws JsonDecodeError on a missing key, a wrong
    // type, an unknown kind or a base URL that does not parse.
    static ModelAPIConfiguration fromJson(const QJsonObject& object);

    friend bool operator==(const ModelAPIConfiguration&, const ModelAPIConfiguration&) = default;
};

// localhost (with or without a final dot), 127.0.0.0/8 and ::1.
bool isLoopbackHost(const QString& host);
// True when the text holds a C0 control character (U+0000–U+001F): such a
// character could end or split an HTTP header.
bool containsControlCharacter(QStringView text);
bool containsControlCharacter(const QByteArray& bytes);
