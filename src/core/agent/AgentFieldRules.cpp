/*
 * Holds the basic checks for agent files: decoding the bytes to a top-level JSON object, then
 * reading integers, text lengths and times out of its values. Failures come back as empty
 * optionals or as a short fault phrase, not as exceptions. A file that fails as UTF-8 gets a
 * second look, to tell a legacy Chinese encoding from plain damage.
 */
#include "agent/AgentFieldRules.h"

#include "support/IsoDate.h"
#include "support/Text.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <unicode/ucnv.h>
#include <unicode/uscript.h>
#include <vector>

namespace AgentFieldRules {

std::optional<qint64> integerValue(const QJsonValue& value) {
    // A number in quotes is a string in JSON, so "50" is refused here while 50 passes.
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps integers written without a fraction exactly.
    const QCborValue exact = QCborValue::fromJsonValue(value);
    if (exact.isInteger())
        return exact.toInteger();
    // What is not held as an integer is judged by its double value: 50.0 gives 50, and 50.5 is
    // refused.
    const double d = value.toDouble();
    // This is 2 to the power 63, which a double holds exactly. The upper test includes equality
    // because the largest qint64 is one less, while the negative limit itself still fits. Casting
    // a value outside this range would be undefined behaviour.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(d) || std::trunc(d) != d || d < -limit || d >= limit)
        return std::nullopt;
    return static_cast<qint64>(d);
}

qsizetype length(const QString& text) {
    return Text::graphemeCount(text);
}

std::optional<QDateTime> internetDateTime(const QString& text) { return IsoDate::parse(text); }

namespace {

// Bytes that are no UTF-8 but read whole as GB18030 (GBK's superset) and
// hold Han characters: a file saved in the Chinese legacy encoding.
bool readsAsGBK(const QByteArray& bytes) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("GB18030", &status);
    if (U_FAILURE(status))
        return false;
    // By default ICU replaces bad bytes and carries on; stopping turns the first bad sequence into
    // an error, so only input that converts whole can pass.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // At most one UTF-16 unit per byte.
    std::vector<UChar> text(size_t(bytes.size()) + 1);
    // The one extra element in the buffer leaves room for the terminating zero.
    const int32_t length = ucnv_toUChars(converter, text.data(), int32_t(text.size()), bytes.constData(),
                                         int32_t(bytes.size()), &status);
    // Closed before the status is tested, so the failure path releases the converter as well.
    ucnv_close(converter);
    if (U_FAILURE(status))
        return false;
    // One Han character is enough: the bytes D6 D0 are invalid UTF-8 but read as 中, so they count.
    // Text that converts without any stays an ordinary UTF-8 fault.
    for (int32_t i = 0; i < length; ++i) {
        UErrorCode scriptStatus = U_ZERO_ERROR;
        if (uscript_getScript(text[size_t(i)], &scriptStatus) == USCRIPT_HAN)
            return true;
    }
    return false;
}

// The parser's fault in fixed English words of this reader's own, whatever
// translation Qt may carry; the settings word each in the interface language.
QString parseFault(QJsonParseError::ParseError error, const QByteArray& bytes) {
    switch (error) {
    case QJsonParseError::UnterminatedObject: return QStringLiteral("unterminated object");
    case QJsonParseError::MissingNameSeparator: return QStringLiteral("missing name separator");
    case QJsonParseError::UnterminatedArray: return QStringLiteral("unterminated array");
    case QJsonParseError::MissingValueSeparator: return QStringLiteral("missing value separator");
    case QJsonParseError::IllegalValue: return QStringLiteral("illegal value");
    case QJsonParseError::TerminationByNumber: return QStringLiteral("invalid termination by number");
    case QJsonParseError::IllegalNumber: return QStringLiteral("illegal number");
    case QJsonParseError::IllegalEscapeSequence: return QStringLiteral("invalid escape sequence");
    case QJsonParseError::IllegalUTF8String:
        return readsAsGBK(bytes) ? QStringLiteral("not UTF-8 (GBK?)") : QStringLiteral("invalid UTF8 string");
    case QJsonParseError::UnterminatedString: return QStringLiteral("unterminated string");
    case QJsonParseError::MissingObject: return QStringLiteral("object is missing after a comma");
    case QJsonParseError::DeepNesting: return QStringLiteral("too deeply nested document");
    case QJsonParseError::DocumentTooLarge: return QStringLiteral("too large document");
    case QJsonParseError::GarbageAtEnd: return QStringLiteral("garbage at the end of the document");
    case QJsonParseError::NoError: break;
    }
    // Reached for NoError and for error values that have no case above, so the result is never
    // empty.
    return QStringLiteral("illegal value");
}

} // namespace

// There are three outcomes: a fault phrase when parsing fails, a set third member when the JSON is
// valid but its top level is not an object, such as [], and otherwise the object with no fault.
// Callers must check the first two before using the object, which is empty in both.
DecodedTopLevel decodeTopLevel(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return {{}, parseFault(error.error, bytes)};
    if (!document.isObject())
        return {{}, std::nullopt, true};
    return {document.object(), std::nullopt};
}

} // namespace AgentFieldRules
