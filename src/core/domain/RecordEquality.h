#pragma once

#include "support/Text.h"

#include <QString>
#include <QStringList>
#include <optional>

// Field comparisons for record equality: texts compare by canonical
// equivalence; absent equals absent only.
namespace RecordEquality {

inline bool sameText(const QString& a, const QString& b) {
    return Text::canonicallyEqual(a, b);
}

inline bool sameText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || Text::canonicallyEqual(*a, *b);
}

inline bool sameTexts(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!Text::canonicallyEqual(a[i], b[i]))
            return false;
    return true;
}

} // namespace RecordEquality
