#pragma once

#include <QString>
#include <QStringList>

namespace Format {

// Replaces each "%@" with the next argument in one pass; an argument that
// itself contains "%@" stays literal. "%%" gives "%". Placeholders without an
// argument are left as they are; extra arguments are ignored.
QString fill(QStringView pattern, const QStringList& arguments);
// Number of "%@" placeholders ("%%" does not count).
int placeholderCount(QStringView pattern);

} // namespace Format
