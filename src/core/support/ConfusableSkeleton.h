#pragma once

#include <QString>
#include <QStringView>

// Look-alike text (Unicode's confusable skeleton, ICU's spoof checker): two
// names with the same skeleton read the same on screen, such as "Apollo"
// written with a Cyrillic «А».
namespace ConfusableSkeleton {

// The skeleton of `text`; the empty string for empty text.
QString of(QStringView text);
// True when both texts have the same skeleton.
bool same(QStringView a, QStringView b);

} // namespace ConfusableSkeleton
