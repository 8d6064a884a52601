/*
 * Reads the endpoint's reply bodies and the answers in them. extractContent picks the answer text
 * by dialect, wasCutOff tells whether the reply stopped at its length limit, and
 * jsonObjectCandidates cuts the pieces that look like JSON objects out of an answer. The functions
 * share no state and report unusable input through their return values; the internal Unreadable
 * does not leave extractContent. Candidates are found by matching braces, not by parsing, so they
 * may still be invalid JSON.
 */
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

// Stricter than field: a null array element is unreadable here, not absent.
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
        // A block without a type counts as text, and one of another type is skipped:
        // {"type":"text","text":"a"}, {"type":"image"}, {"text":"b"} give "a" and "b" on two
        // lines.
        if ((!type || type->toString() == u"text") && text)
            texts.append(text->toString());
    }
    // An array without text blocks gives an empty string, while a missing array gave nullopt
    // above.
    return texts.join(u'\n');
}

std::optional<QString> chatContent(const QJsonObject& reply) {
    const auto choices = field(reply, QStringLiteral("choices"), QJsonValue::Array);
    // Every choice is read, so a malformed later one still makes the reply unreadable.
    std::optional<QString> first;
    // A flag of its own is needed because `first` may stay empty after the first choice; testing
    // `first` instead would let a later choice supply the answer.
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
    // An Unreadable ends up here as well, through the empty handler.
    return std::nullopt;
}

std::optional<QString> withoutReasoning(const QString& text) {
    QString t = Text::trimmed(text);
    // Reasoning models write their thoughts first, braces and all; the
    // answer comes after the block.
    for (const QStringView tag : {u"think", u"thinking"}) {
        // The closing bracket is part of the match, so "<thinking>" is not taken for "<think>".
        const QString open = u'<' + tag.toString() + u'>';
        if (!t.startsWith(open, Qt::CaseInsensitive))
            continue;
        const qsizetype close =
            t.indexOf(QStringLiteral("</") + tag.toString() + u'>', open.size(), Qt::CaseInsensitive);
        if (close < 0)
            return std::nullopt;
        // The 3 covers "</" and ">". In "<think>x</think>{}" the closing tag is at 8, and 8 + 5 +
        // 3 = 16 is the index of "{". Only this one leading block is dropped.
        return Text::trimmed(t.mid(close + tag.size() + 3));
    }
    return t;
}

namespace {

// The balanced objects that start at top level in `text`, in order. Inside
// an object, braces in JSON strings do not count; outside, quotes are prose.
QList<QStringView> balancedObjects(QStringView text) {
    // The views point into `text`, whose characters must outlive them.
    QList<QStringView> objects;
    qsizetype start = -1;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (depth == 0) {
            if (c == u'{') {
                start = i;
                depth = 1;
                inString = false;
            }
            continue;
        }
        if (inString) {
            // An escape covers just the next character, so in {"a":"\"}"} the escaped quote leaves
            // the string open and the brace after it is not counted.
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u'"')
            inString = true;
        else if (c == u'{')
            ++depth;
        else if (c == u'}' && --depth == 0)
            objects.append(text.mid(start, i - start + 1));
    }
    // An object still open at the end is dropped together with the complete ones nested in it: {
    // {"a":1} yields nothing.
    return objects;
}

// The contents of every ``` fence, its language tag left out; an unclosed
// fence runs to the end.
QList<QStringView> fencedBlocks(QStringView text) {
    QList<QStringView> blocks;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(u"```", from);
        if (open < 0)
            break;
        // The rest of the opening line is skipped as the tag, so a fence with no line break after
        // it has no contents and ends the search.
        const qsizetype lineEnd = text.indexOf(u'\n', open + 3);
        if (lineEnd < 0)
            break;
        const qsizetype close = text.indexOf(u"```", lineEnd + 1);
        // For "```json\n{}\n```" the line ends at 7 and the fence closes at 11, so 3 characters
        // from 8 are kept: the braces and their line break.
        blocks.append(text.mid(lineEnd + 1, (close < 0 ? text.size() : close) - lineEnd - 1));
        if (close < 0)
            break;
        from = close + 3;
    }
    return blocks;
}

} // namespace

// Lenient where extractContent is strict: a missing or mistyped field reads as an empty value,
// hence as not cut off. Only the first choice counts, the same one extractContent takes its text
// from.
bool wasCutOff(ModelAPIProviderKind kind, const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return false;
    const QJsonObject reply = document.object();
    switch (kind) {
    case ModelAPIProviderKind::anthropic:
        return reply.value(QStringLiteral("stop_reason")).toString() == u"max_tokens";
    case ModelAPIProviderKind::openAICompatible: {
        const QJsonArray choices = reply.value(QStringLiteral("choices")).toArray();
        return !choices.isEmpty() &&
               choices.first().toObject().value(QStringLiteral("finish_reason")).toString() == u"length";
    }
    }
    return false;
}

QList<QByteArray> jsonObjectCandidates(const QString& text) {
    // A block that never closes holds no plan.
    const std::optional<QString> answer = withoutReasoning(text);
    if (!answer)
        return {};
    // This view and those cut from it point into `answer`, which has to live until `add` has
    // copied them into bytes.
    const QStringView t = *answer;
    QList<QByteArray> candidates;
    const auto add = [&candidates](QStringView object) {
        const QByteArray bytes = object.toUtf8();
        if (!candidates.contains(bytes))
            candidates.append(bytes);
    };
    // Objects in fences go in first, so they precede those found in the prose. The pass over the
    // whole text usually meets them again, and `add` drops the repeats.
    for (const QStringView block : fencedBlocks(t))
        for (const QStringView object : balancedObjects(block))
            add(object);
    for (const QStringView object : balancedObjects(t))
        add(object);
    // The widest span goes last, for text whose braces do not balance: { {"a":1} gave no object
    // above but is added whole here.
    const qsizetype open = t.indexOf(u'{');
    const qsizetype close = t.lastIndexOf(u'}');
    if (open >= 0 && close > open)
        add(t.mid(open, close - open + 1));
    return candidates;
}

} // namespace ModelAPIReplyReading
