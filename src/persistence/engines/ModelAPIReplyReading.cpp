#include "engines/ModelAPIReplyReading.h"

#include "support/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace ModelAPIReplyReading {

namespace {

// A reply field: absent (missing or null) is fine, another type makes the
// whole reply unreadable.
struct Unreadable {};

std::optional<QJsonValue> field(const QJsonObject& object, const QString& key, QJsonValue::Type type) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.type() != type)
        throw Unreadable();
    return value;
}

QJsonObject asObject(const QJsonValue& value) {
    if (!value.isObject())
        throw Unreadable();
    return value.toObject();
}

std::optional<QString> anthropicContent(const QJsonObject& reply) {
    const auto content = field(reply, QStringLiteral("content"), QJsonValue::Array);
    if (!content)
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue& element : content->toArray()) {
        const QJsonObject block = asObject(element);
        const auto type = field(block, QStringLiteral("type"), QJsonValue::String);
        const auto text = field(block, QStringLiteral("text"), QJsonValue::String);
        if ((!type || type->toString() == u"text") && text)
            texts.append(text->toString());
    }
    return texts.join(u'\n');
}

std::optional<QString> chatContent(const QJsonObject& reply) {
    const auto choices = field(reply, QStringLiteral("choices"), QJsonValue::Array);
    // Every choice is read, so a malformed later one still makes the reply unreadable.
    std::optional<QString> first;
    bool isFirst = true;
    for (const QJsonValue& element : choices ? choices->toArray() : QJsonArray()) {
        const QJsonObject choice = asObject(element);
        std::optional<QString> content;
        if (const auto message = field(choice, QStringLiteral("message"), QJsonValue::Object))
            if (const auto text = field(message->toObject(), QStringLiteral("content"), QJsonValue::String))
                content = text->toString();
        if (isFirst)
            first = content;
        isFirst = false;
    }
    return first;
}

} // namespace

std::optional<QString> extractContent(ModelAPIProviderKind kind, const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    try {
        switch (kind) {
        case ModelAPIProviderKind::anthropic:
            return anthropicContent(document.object());
        case ModelAPIProviderKind::openAICompatible:
            return chatContent(document.object());
        }
    } catch (const Unreadable&) {
    }
    return std::nullopt;
}

std::optional<QString> withoutReasoning(const QString& text) {
    QString t = Text::trimmed(text);
    // Reasoning models write their thoughts first, braces and all; the
    // answer comes after the block.
    for (const QStringView tag : {u"think", u"thinking"}) {
        const QString open = u'<' + tag.toString() + u'>';
        if (!t.startsWith(open, Qt::CaseInsensitive))
            continue;
        const qsizetype close =
            t.indexOf(QStringLiteral("</") + tag.toString() + u'>', open.size(), Qt::CaseInsensitive);
        if (close < 0)
            return std::nullopt;
        return Text::trimmed(t.mid(close + tag.size() + 3));
    }
    return t;
}

std::optional<QByteArray> extractJSONObject(const QString& text) {
    // A block that never closes holds no plan.
    const std::optional<QString> answer = withoutReasoning(text);
    if (!answer)
        return std::nullopt;
    QString t = *answer;
    if (t.startsWith(u"```")) {
        const qsizetype newline = t.indexOf(u'\n');
        if (newline >= 0)
            t = t.mid(newline + 1);
        const qsizetype fence = t.lastIndexOf(u"```");
        if (fence >= 0)
            t = t.left(fence);
        t = Text::trimmed(t);
    }
    const qsizetype open = t.indexOf(u'{');
    const qsizetype close = t.lastIndexOf(u'}');
    if (open < 0 || close < 0 || close <= open)
        return std::nullopt;
    return t.mid(open, close - open + 1).toUtf8();
}

} // namespace ModelAPIReplyReading
