/*
 * Turns a caught exception into text for the user. The general path rethrows the pointer and takes
 * the project errors' own description, or what() for other standard exceptions. The read path
 * first picks out the failures a reader raises and looks up their English reason in fixed tables,
 * handing the matching text to L; what it doesn't recognise goes back to the general path. The
 * tables match on exact text, so a reader's wording and its entry here have to change together.
 */
#include "stores/ErrorDescription.h"

#include "domain/DomainValidationError.h"
#include "language/Localization.h"
#include "repository/DataFileError.h"
#include "repository/PersistenceError.h"
#include "support/Json.h"
#include "support/OutsideText.h"

#include <QRegularExpression>
#include <optional>
#include <utility>

namespace ErrorDescription {

QString of(std::exception_ptr error) {
    try {
        // Rethrowing is the only way to reach the type behind the pointer. The pointer must not be
        // null, which rethrow_exception does not allow.
        std::rethrow_exception(error);
    } catch (const DomainValidationError& e) {
        // Handlers are tried in order, so the project's types have to stand before std::exception.
        return e.description();
    } catch (const PersistenceError& e) {
        return e.description();
    } catch (const DataFileError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Reached only for a thrown value that matches none of the types above, which has no text to
    // offer.
    return QStringLiteral("The operation couldn’t be completed.");
}

QString current() {
    return of(std::current_exception());
}

namespace {

// A reader's English text, in the interface language when the table has it.
template <std::size_t N>
std::optional<QString> inTable(const std::pair<const char16_t*, const char16_t*> (&table)[N], const QString& text) {
    // The comparison is exact and case-sensitive. The table holds only the text given to L, and L
    // runs on each call, so the static tables don't fix the language.
    for (const auto& [english, chinese] : table)
        if (text == QStringView(english))
            return L(QString::fromUtf16(chinese));
    return std::nullopt;
}

} // namespace

QString jsonFault(const QString& fault) {
    // The left side has to equal the parser's fault character for character. A fault worded
    // differently gets the general text at the end.
    static const std::pair<const char16_t*, const char16_t*> faults[] = {
        {u"unterminated object", u"对象没有结束（文件可能被截断）"},
        {u"unterminated array", u"数组没有结束（文件可能被截断）"},
        {u"unterminated string", u"字符串没有结束（缺少右引号，或文件被截断）"},
        {u"missing name separator", u"字段名后缺少冒号"},
        {u"missing value separator", u"值之间缺少逗号"},
        {u"illegal value", u"含有不合法的值"},
        {u"invalid termination by number", u"文件在数字处意外结束"},
        {u"illegal number", u"数字写法不合法"},
        {u"invalid escape sequence", u"转义序列不合法"},
        {u"invalid UTF8 string", u"不是 UTF-8 编码"},
        {u"not UTF-8 (GBK?)", u"不是 UTF-8 编码（可能是 GBK），请以 UTF-8 保存"},
        {u"object is missing after a comma", u"逗号后缺少字段"},
        {u"too deeply nested document", u"嵌套层数过多"},
        {u"too large document", u"文件过大"},
        {u"garbage at the end of the document", u"JSON 结束后还有多余内容"},
    };
    return inTable(faults, fault).value_or(L(QStringLiteral("格式不对")));
}

namespace {

// The file system's reasons: the safe reader's own, and the system's for
// the errors a read meets in practice. Any other system text is kept, in
// the words the system gives it.
QString fileReason(const QString& reason) {
    // The system's reasons are matched in English. Under a locale that words them otherwise none
    // matches, and the text goes out through OutsideText::line.
    static const std::pair<const char16_t*, const char16_t*> reasons[] = {
        {u"Not a regular file", u"不是普通文件"},
        {u"Is a directory", u"是一个文件夹"},
        {u"Is a symbolic link", u"是一个符号链接"},
        {u"Owned by another user", u"属于另一个用户"},
        {u"Not readable by its owner", u"文件所有者没有读取权限"},
        {u"Permission denied", u"没有访问权限"},
        {u"No such file or directory", u"文件或文件夹不存在"},
        {u"Not a directory", u"路径中有一项不是文件夹"},
        {u"Too many levels of symbolic links", u"符号链接层数过多（可能是循环链接）"},
        {u"Input/output error", u"读写出错（磁盘或网络文件系统故障）"},
        {u"Too many open files", u"打开的文件过多"},
    };
    if (std::optional<QString> known = inTable(reasons, reason))
        return *known;
    // The limit is carried over as digits: "Larger than 4096 bytes" captures "4096", which fills
    // the placeholder.
    static const QRegularExpression larger(QStringLiteral("^Larger than (\\d+) bytes$"));
    if (const auto match = larger.match(reason); match.hasMatch())
        return L(QStringLiteral("文件大于 %@ 字节"), {match.captured(1)});
    return OutsideText::line(reason);
}

// The JSON readers' reasons. Some readers word theirs in the interface
// language already; those pass as they are.
QString decodeReason(const QString& reason) {
    static const QString invalid = QStringLiteral("invalid JSON: ");
    // The parser's fault follows the prefix: "invalid JSON: illegal number" leaves "illegal
    // number" for jsonFault.
    if (reason.startsWith(invalid))
        return L(QStringLiteral("JSON 无法读取：%@"), {jsonFault(reason.mid(invalid.size()))});
    if (reason == u"the file is empty (0 bytes)")
        return L(QStringLiteral("文件是空的（0 字节）"));
    if (reason == u"the document is not an object")
        return L(QStringLiteral("文件不是一个 JSON 对象"));
    if (reason.startsWith(u"JSON value nested deeper than "))
        return L(QStringLiteral("嵌套层数过多"));
    // Group 1 is the key, 2 the whole complaint, 3 the expected kind and 4 the unknown value. For
    // "items: expected an array" they are "items", "expected an array", "an array" and nothing.
    // The first group is greedy, so a key may itself hold ": ", and the dot matches line breaks in
    // a key or value.
    static const QRegularExpression keyed(QStringLiteral("^(.+): (missing|null|expected (.+)|unknown value \"(.*)\")$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const auto match = keyed.match(reason);
    if (!match.hasMatch())
        return reason;
    const QString key = OutsideText::line(match.captured(1));
    const QString what = match.captured(2);
    if (what == u"missing")
        return L(QStringLiteral("缺少字段 %@"), {key});
    if (what == u"null")
        return L(QStringLiteral("字段 %@ 是 null"), {key});
    if (what.startsWith(u"unknown value"))
        return L(QStringLiteral("字段 %@ 的值“%@”无法识别"), {key, OutsideText::line(match.captured(4))});
    static const std::pair<const char16_t*, const char16_t*> kinds[] = {
        {u"a string", u"字段 %@ 须是字符串"},
        {u"an integer", u"字段 %@ 须是整数（不加引号）"},
        {u"an integer in range", u"字段 %@ 须是范围内的整数"},
        {u"a number", u"字段 %@ 须是数字"},
        {u"a boolean", u"字段 %@ 须是 true 或 false"},
        {u"a UUID", u"字段 %@ 须是 UUID"},
        {u"an ISO 8601 date-time", u"字段 %@ 须是 ISO 8601 日期时间"},
        {u"an object", u"字段 %@ 须是 JSON 对象"},
        {u"an array", u"字段 %@ 须是数组"},
    };
    const QString expected = match.captured(3);
    // inTable is no use here, since it calls L without arguments and these texts need the key
    // filled in.
    for (const auto& [english, chinese] : kinds)
        if (expected == QStringView(english))
            return L(QString::fromUtf16(chinese), {key});
    // A kind the table lacks still names the field.
    return L(QStringLiteral("字段 %@ 的值类型不对"), {key});
}

} // namespace

QString ofRead(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const PersistenceError& e) {
        // Without a version to name, or with another code, control leaves the try block and ends
        // at of().
        if (e.code() == PersistenceError::unsupportedSchemaVersion && e.version())
            return L(QStringLiteral("不支持的数据格式版本 %@"), {QString::number(*e.version())});
    } catch (const DataFileError& e) {
        // Only a failed read has a reason fileReason can word; other kinds keep their own
        // description.
        if (e.kind() == DataFileError::read)
            return fileReason(e.description());
    } catch (const JsonDecodeError& e) {
        return decodeReason(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    // The pointer still holds the exception after being rethrown, so of() can rethrow it again.
    return of(error);
}

} // namespace ErrorDescription
