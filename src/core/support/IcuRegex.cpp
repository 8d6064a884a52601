/*
 * Runs ICU regular expressions over Qt text without copying the input. The constructor compiles
 * the pattern, and copies of an instance share the compiled form; each query then aliases its text
 * as an ICU string, makes its own matcher and turns the outcome back into Qt types. Only a bad
 * pattern throws: an ICU error during a query reads as no match, ends the list of matches, or
 * returns the text unreplaced.
 */
#include "IcuRegex.h"

#include <unicode/regex.h>

#include <stdexcept>

namespace {

// The result borrows the characters, so `text` must outlive it and any matcher over it; `false`
// tells ICU that no terminating NUL is promised.
icu::UnicodeString alias(QStringView text) {
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// Needs a matcher that stands on a match. ICU's group count leaves out group 0, hence the n + 1
// entries.
IcuMatch collect(icu::RegexMatcher& m, QStringView text) {
    IcuMatch match;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = m.groupCount();
    match.groups.reserve(n + 1);
    for (int32_t g = 0; g <= n; ++g) {
        IcuGroup group;
        const int32_t s = m.start(g, status);
        const int32_t e = m.end(g, status);
        // A group that took no part starts at -1 and is still appended, which keeps indexes
        // aligned: "(a)|(b)" on "b" gives group 1 absent and group 2 at 0.
        if (U_SUCCESS(status) && s >= 0) {
            group.start = s;
            group.length = e - s;
            group.text = text.mid(s, e - s).toString();
        }
        match.groups.append(group);
    }
    return match;
}

} // namespace

IcuRegex::IcuRegex(const QString& pattern, int options) : m_pattern(pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    uint32_t flags = 0;
    if (options & CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    std::shared_ptr<const icu::RegexPattern> compiled(
        icu::RegexPattern::compile(alias(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !compiled)
        throw std::invalid_argument("invalid regular expression: " + pattern.toStdString());
    m_compiled = std::move(compiled);
}

IcuRegex::~IcuRegex() = default;
IcuRegex::IcuRegex(const IcuRegex&) = default;
IcuRegex& IcuRegex::operator=(const IcuRegex&) = default;

std::optional<IcuMatch> IcuRegex::firstMatch(QStringView text, qsizetype from) const {
    UErrorCode status = U_ZERO_ERROR;
    // A named variable, since the matcher refers to this string rather than copying it.
    const icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> m(m_compiled->matcher(input, status));
    if (U_FAILURE(status))
        return std::nullopt;
    // `from` outside the text makes ICU report an error, which gives no match.
    if (!m->find(static_cast<int64_t>(from), status) || U_FAILURE(status))
        return std::nullopt;
    return collect(*m, text);
}

QList<IcuMatch> IcuRegex::allMatches(QStringView text) const {
    QList<IcuMatch> result;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> m(m_compiled->matcher(input, status));
    if (U_FAILURE(status))
        return result;
    // ICU itself steps past an empty match, so the loop ends.
    while (m->find(status) && U_SUCCESS(status))
        result.append(collect(*m, text));
    return result;
}

bool IcuRegex::test(QStringView text) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> m(m_compiled->matcher(input, status));
    return U_SUCCESS(status) && m->find(status) && U_SUCCESS(status);
}

QString IcuRegex::replaceAll(QStringView text, const QString& replacement) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> m(m_compiled->matcher(input, status));
    if (U_FAILURE(status))
        return text.toString();
    // A template naming a group the pattern lacks fails here, and the text comes back unchanged.
    const icu::UnicodeString out = m->replaceAll(alias(replacement), status);
    if (U_FAILURE(status))
        return text.toString();
    return fromIcu(out);
}
