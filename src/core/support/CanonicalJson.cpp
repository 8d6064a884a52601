#include "CanonicalJson.h"

#include "Json.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {

void writeString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    // Runs of unescaped characters are converted to UTF-8 together so that
    // surrogate pairs stay whole.
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            out.append(QStringView(text).mid(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i; // a whole pair: raw UTF-8 with its run
            continue;
        }
        // A surrogate without its partner has no UTF-8 form; it is written
        // as the escape it was read from, so the text, and the order of keys,
        // stay what was read.
        const bool loneSurrogate = QChar::isSurrogate(u);
        const char* escape = nullptr;
        switch (u) {
        case u'"': escape = "\\\""; break;
        case u'\\': escape = "\\\\"; break;
        case u'/': escape = "\\/"; break;
        case u'\b': escape = "\\b"; break;
        case u'\f': escape = "\\f"; break;
        case u'\n': escape = "\\n"; break;
        case u'\r': escape = "\\r"; break;
        case u'\t': escape = "\\t"; break;
        default: break;
        }
        if (!escape && u >= 0x20 && !loneSurrogate)
            continue;
        flush(i);
        runStart = i + 1;
        if (escape) {
            out.append(escape);
        } else {
            out.append("\\u");
            out.append(hex[(u >> 12) & 0xF]);
            out.append(hex[(u >> 8) & 0xF]);
            out.append(hex[(u >> 4) & 0xF]);
            out.append(hex[u & 0xF]);
        }
    }
    flush(text.size());
    out.append('"');
}

void writeNumber(QByteArray& out, double d) {
    if (!std::isfinite(d))
        throw JsonEncodeError(QStringLiteral("a non-finite number cannot be written"));
    // Integral values within the exactly representable range keep no fraction.
    if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) {
        out.append(QByteArray::number(static_cast<qint64>(d)));
        return;
    }
    out.append(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
}

void writeValue(QByteArray& out, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append("null");
        return;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case QJsonValue::Double:
        // Qt keeps integers written without a fraction exactly; write them so.
        if (const QCborValue held = QCborValue::fromJsonValue(value); held.isInteger())
            out.append(QByteArray::number(held.toInteger()));
        else
            writeNumber(out, value.toDouble());
        return;
    case QJsonValue::String:
        writeString(out, value.toString());
        return;
    case QJsonValue::Array: {
        out.append('[');
        bool first = true;
        for (const QJsonValue& element : value.toArray()) {
            if (!first)
                out.append(',');
            first = false;
            writeValue(out, element);
        }
        out.append(']');
        return;
    }
    case QJsonValue::Object: {
        // Members are taken by iterating, never looked up by key: Qt's lookup
        // can miss a key that is there when keys hold lone surrogates beside
        // characters beyond U+FFFF, and the member would read as null.
        const QJsonObject object = value.toObject();
        QList<std::pair<QString, QJsonValue>> members;
        members.reserve(object.size());
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            members.append({it.key(), it.value()});
        std::sort(members.begin(), members.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; }); // UTF-16 code-unit order
        out.append('{');
        bool first = true;
        for (const auto& [key, member] : members) {
            if (!first)
                out.append(',');
            first = false;
            writeString(out, key);
            out.append(':');
            writeValue(out, member);
        }
        out.append('}');
        return;
    }
    }
}

} // namespace

namespace CanonicalJson {

QByteArray write(const QJsonValue& value) {
    QByteArray out;
    writeValue(out, value);
    return out;
}

} // namespace CanonicalJson
