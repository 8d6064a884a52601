#include "engines/ModelAPIConfiguration.h"

#include "support/Json.h"
#include "support/Text.h"

#include <QHostAddress>
#include <QJsonDocument>

bool isLoopbackHost(const QString& host) {
    QString name = host.toLower();
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name == u"localhost")
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool containsControlCharacter(QStringView text) {
    for (QChar c : text)
        if (c.unicode() < 0x20)
            return true;
    return false;
}

bool containsControlCharacter(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20)
            return true;
    return false;
}

bool ModelAPIConfiguration::isValid() const {
    if (Text::isBlank(model))
        return false;
    if (apiKey.isEmpty() || containsControlCharacter(apiKey))
        return false;
    const QString scheme = baseURL.scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        return false;
    if (baseURL.host().isEmpty())
        return false;
    // Paths are appended to the text, so a query or fragment would swallow them.
    if (baseURL.hasQuery() || baseURL.hasFragment())
        return false;
    return scheme == u"https" || isLoopbackHost(baseURL.host());
}

QUrl ModelAPIConfiguration::endpointURL() const {
    QString text = Text::trimmed(baseURL.toString(QUrl::FullyEncoded));
    while (text.endsWith(u'/'))
        text.chop(1);
    switch (kind) {
    case ModelAPIProviderKind::anthropic:
        if (!text.endsWith(u"/v1/messages") && !text.endsWith(u"/messages")) {
            if (!text.endsWith(u"/v1"))
                text += u"/v1";
            text += u"/messages";
        }
        break;
    case ModelAPIProviderKind::openAICompatible:
        if (!text.endsWith(u"/chat/completions")) {
            const QString path = baseURL.path();
            if (path.isEmpty() || path == u"/")
                text += u"/v1";
            text += u"/chat/completions";
        }
        break;
    }
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url : baseURL;
}

QString ModelAPIConfiguration::summaryLabel() const {
    const QString separator = QStringLiteral(" \u00B7 ");
    const QString host = baseURL.host().isEmpty() ? QStringLiteral("\u2014") : baseURL.host();
    return displayName(kind) + separator + host + separator + model;
}

namespace {

// The text the URL is kept as. The encoded form, which is what saved entries
// have always held, unless it would read back as another URL: encoding turns
// a "#" in the fragment into "%23" and a surrogate without its partner into
// the replacement character. The decoded form reads back exactly then.
QString storedURLText(const QUrl& url) {
    for (const QUrl::ComponentFormattingOptions form : {QUrl::FullyEncoded, QUrl::PrettyDecoded}) {
        const QString text = url.toString(form);
        if (QUrl(text, QUrl::StrictMode) == url)
            return text;
    }
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

QJsonObject ModelAPIConfiguration::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("kind"), Json::fromEnum(kind));
    object.insert(QStringLiteral("baseURL"), storedURLText(baseURL));
    object.insert(QStringLiteral("model"), model);
    object.insert(QStringLiteral("apiKey"), apiKey);
    return object;
}

bool ModelAPIConfiguration::baseURLLoadsBack() const {
    // The settings show a stored URL in its encoded form; a lone surrogate
    // has none (it becomes the bytes of a character that is not there).
    if (QUrl(baseURL.toString(QUrl::FullyEncoded), QUrl::StrictMode) != baseURL)
        return false;
    // Through the bytes the keychain holds, as a load would read them. A
    // keychain keeps text: bytes that are not UTF-8 (a lone surrogate
    // written as if it were a character) come back as other characters.
    const QByteArray bytes = QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
    if (QString::fromUtf8(bytes).toUtf8() != bytes)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return false;
    try {
        const QUrl loaded = fromJson(document.object()).baseURL;
        return loaded == baseURL && loaded.toString(QUrl::FullyEncoded) == baseURL.toString(QUrl::FullyEncoded) &&
               loaded.userName(QUrl::FullyDecoded) == baseURL.userName(QUrl::FullyDecoded) &&
               loaded.password(QUrl::FullyDecoded) == baseURL.password(QUrl::FullyDecoded) &&
               loaded.path(QUrl::FullyDecoded) == baseURL.path(QUrl::FullyDecoded);
    } catch (const JsonDecodeError&) {
        return false;
    }
}

ModelAPIConfiguration ModelAPIConfiguration::fromJson(const QJsonObject& object) {
    ModelAPIConfiguration configuration;
    configuration.kind = Json::requiredEnum<ModelAPIProviderKind>(object, QStringLiteral("kind"));
    const QString base = Json::requiredString(object, QStringLiteral("baseURL"));
    configuration.baseURL = QUrl(base, QUrl::StrictMode);
    if (!configuration.baseURL.isValid() || base.isEmpty())
        throw JsonDecodeError(QStringLiteral("baseURL: not a URL"));
    configuration.model = Json::requiredString(object, QStringLiteral("model"));
    configuration.apiKey = Json::requiredString(object, QStringLiteral("apiKey"));
    return configuration;
}
