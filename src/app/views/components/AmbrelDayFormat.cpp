/*
 * Formats a day through ICU. The public day functions pick a skeleton, dayText() adds the display
 * locale and zone, and format() gets a pattern for the skeleton and runs a formatter over the
 * date. The only state shared between calls is in bestPattern(): the found patterns and the
 * generators, both behind one mutex. A failure that ICU reports ends in an empty string.
 */
#include "views/components/AmbrelDayFormat.h"

#include "language/Localization.h"
#include "views/components/TaskClock.h"

#include <QHash>
#include <QMutex>

#include <map>
#include <memory>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace {

// QChar and ICU's UChar are both 16-bit UTF-16 units, so the buffer is read as it is and copied.
// The length is passed because a view need not end in a null character.
icu::UnicodeString toIcu(QStringView text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Pattern generation is the slow part and depends only on locale and
// skeleton, so its result is kept; so is each locale's generator, whose
// making (reading the locale's data) costs most of it.
std::optional<icu::UnicodeString> bestPattern(const QString& localeName, QStringView skeleton) {
    static QMutex mutex;
    static QHash<QString, QString> cache;
    static std::map<QString, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    // Looks like "en_US|MMMd"; the locale is part of it because the same skeleton gives other
    // patterns elsewhere.
    const QString key = localeName + QLatin1Char('|') + skeleton.toString();
    // Held until the function returns: it covers both containers and also getBestPattern(), which
    // is not const and runs on a shared generator.
    QMutexLocker lock(&mutex);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return toIcu(*found);
    // operator[] makes an empty slot for a new locale, and the reference lets the code below fill
    // it in place.
    std::unique_ptr<icu::DateTimePatternGenerator>& generator = generators[localeName];
    UErrorCode status = U_ZERO_ERROR;
    if (!generator) {
        const icu::Locale locale(localeName.toUtf8().constData());
        generator.reset(icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status) || !generator) {
            // Leaves the slot empty, so the next call for this locale tries again.
            generator.reset();
            return std::nullopt;
        }
    }
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return std::nullopt;
    cache.insert(key, fromIcu(pattern));
    return pattern;
}

QString dayText(const QDateTime& date, QStringView skeleton) {
    return AmbrelDayFormat::format(date, skeleton, AmbrelLocalization::displayLocale().name(),
                                   AmbrelDayFormat::displayZoneID());
}

} // namespace

QString ambrelDayTitle(const QDateTime& date) { return dayText(date, AmbrelDayFormat::dayTitleSkeleton); }

QString ambrelShortDay(const QDateTime& date) { return dayText(date, AmbrelDayFormat::shortDaySkeleton); }

QString ambrelShortDay(const QDateTime& date, const QDateTime& now) {
    const ZonedCalendar calendar = TaskClock::calendar();
    // Both years are read through the same calendar. With now in 2025, a day in March 2025 gets
    // "MMMd" and one in March 2016 gets "yMMMd".
    const bool thisYear = calendar.localDate(date).year() == calendar.localDate(now).year();
    return dayText(date, thisYear ? AmbrelDayFormat::shortDaySkeleton : u"yMMMd");
}

namespace AmbrelDayFormat {

QByteArray displayZoneID() { return TaskClock::zoneID(); }

QString format(const QDateTime& date, QStringView skeleton, const QString& localeName, const QByteArray& zoneID) {
    if (!date.isValid())
        return {};
    const auto pattern = bestPattern(localeName, skeleton);
    if (!pattern)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeName.toUtf8().constData());
    icu::SimpleDateFormat formatter(*pattern, locale, status);
    if (U_FAILURE(status))
        return {};
    // createTimeZone gives the "Etc/Unknown" zone (UTC offsets) for names it
    // does not know, which is the fallback we want.
    formatter.adoptTimeZone(icu::TimeZone::createTimeZone(toIcu(QString::fromUtf8(zoneID))));
    icu::UnicodeString out;
    // UDate counts milliseconds from the 1970 epoch, as toMSecsSinceEpoch() does, so no scaling is
    // needed. The formatter owns the adopted zone and deletes it.
    formatter.format(UDate(date.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

} // namespace AmbrelDayFormat
