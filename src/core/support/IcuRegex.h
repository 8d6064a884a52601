#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

// One captured group: its range in UTF-16 units of the searched text, or
// absent when the group did not take part in the match.
struct IcuGroup {
    qsizetype start = -1;
    qsizetype length = 0;
    QString text;
    bool matched() const { return start >= 0; }
};

struct IcuMatch {
    // Group 0 is the whole match.
    QList<IcuGroup> groups;
    const IcuGroup& whole() const { return groups.front(); }
    QString group(int i) const { return i < groups.size() ? groups[i].text : QString(); }
    bool hasGroup(int i) const { return i < groups.size() && groups[i].matched(); }
};

// An ICU regular expression compiled once and shared; each call takes its own
// matcher, so one instance may be used from several threads. Patterns are
// fixed by the application, never built from user text.
class IcuRegex {
public:
    enum Option { None = 0, CaseInsensitive = 1 };

    explicit IcuRegex(const QString& pattern, int options = None);
    ~IcuRegex();
    IcuRegex(const IcuRegex&);
    IcuRegex& operator=(const IcuRegex&);

    std::optional<IcuMatch> firstMatch(QStringView text, qsizetype from = 0) const;
    QList<IcuMatch> allMatches(QStringView text) const;
    bool test(QStringView text) const;
    // Replacement uses ICU's template syntax ("$1", "\\$" for a literal dollar).
    QString replaceAll(QStringView text, const QString& replacement) const;

    const QString& pattern() const { return m_pattern; }

private:
    QString m_pattern;
    std::shared_ptr<const icu::RegexPattern> m_compiled;
};
