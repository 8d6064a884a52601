/*
 * Converts between ISO 8601 text and UTC instants. Parsing takes a short path of integer day
 * arithmetic for the 20-character form ending in "Z", and goes through Qt's date types for
 * fractions and offsets. Writing reverses the day arithmetic and fills a fixed 20-character
 * string, so a round trip through `format` keeps whole seconds only.
 */
#include "IsoDate.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

namespace {

// Leaves `out` untouched on failure. There is no overflow check: the callers ask for four digits
// at most.
bool digits(QStringView s, qsizetype from, qsizetype count, int& out) {
    if (from + count > s.size())
        return false;
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    out = v;
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (integer
// arithmetic over 400-year eras).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // Rounds down for negative years as well: -1 falls in era -1 as year 399 of it.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // (153 * month + 2) / 5 is the number of days before a month counted from March: April is 1,
    // giving 155 / 5 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + qint64(doe) - 719468;
}

void civilFromDays(qint64 z, qint64& y, unsigned& m, unsigned& d) {
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing by 365. On an era's last day, 146096 - 100 + 4 - 1 =
    // 145999 gives year 399, where a plain division would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = qint64(yoe) + era * 400 + (m <= 2);
}

// Rounds toward the past, where C++ division rounds toward zero: floorDiv(-1, 1000) is -1. Times
// before 1970 depend on it.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Writes from the last digit back with leading zeros (7 in width 2 is "07") and moves `out` past
// the field.
void put(char16_t*& out, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out += width;
}

} // namespace

namespace IsoDate {

std::optional<QDateTime> parse(QStringView s) {
    // yyyy-MM-ddTHH:mm:ss
    int year, month, day, hour, minute, second;
    // 19 characters of date and time plus at least one for the zone; this also keeps the fixed
    // indexes below within the text.
    if (s.size() < 20)
        return std::nullopt;
    if (!digits(s, 0, 4, year) || s[4] != u'-' || !digits(s, 5, 2, month) || s[7] != u'-' ||
        !digits(s, 8, 2, day) || s[10] != u'T' || !digits(s, 11, 2, hour) || s[13] != u':' ||
        !digits(s, 14, 2, minute) || s[16] != u':' || !digits(s, 17, 2, second))
        return std::nullopt;
    if (s.size() == 20 && s[19] == u'Z') {
        // The form this system writes: no time zone arithmetic needed.
        if (year < 1 || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
            return std::nullopt;
        const qint64 seconds = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 +
                               minute * 60 + second;
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }
    qsizetype pos = 19;
    int millis = 0;
    if (pos < s.size() && s[pos] == u'.') {
        ++pos;
        const qsizetype start = pos;
        while (pos < s.size() && s[pos].unicode() >= u'0' && s[pos].unicode() <= u'9') {
            // Digits after the third are read but dropped: ".1239" is 123 ms.
            if (pos - start < 3)
                millis = millis * 10 + (s[pos].unicode() - u'0');
            ++pos;
        }
        const qsizetype n = pos - start;
        if (n == 0)
            return std::nullopt;
        // Scales a short fraction to milliseconds: ".5" reads as 5 and becomes 500.
        for (qsizetype i = n; i < 3; ++i)
            millis *= 10;
    }
    if (pos >= s.size())
        return std::nullopt;
    int offsetSeconds = 0;
    if (s[pos] == u'Z') {
        ++pos;
    } else if (s[pos] == u'+' || s[pos] == u'-') {
        int oh, om;
        // The length test must come before s[pos + 3] is read; `digits` checks its own range.
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != u':' ||
            !digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        // A positive offset is ahead of UTC: "+02:00" is 7200 seconds, so 12:00 there becomes
        // 10:00 UTC.
        offsetSeconds = (oh * 60 + om) * 60 * (s[pos] == u'-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size())
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime local(date, time, QTimeZone(offsetSeconds));
    if (!local.isValid())
        return std::nullopt;
    return local.toUTC();
}

bool isCanonical(QStringView text) {
    // Checks the shape only, not the digits or the other separators.
    return text.size() == 20 && text[19] == u'Z' && text[10] == u'T';
}

bool isWritable(const QDateTime& instant) {
    if (!instant.isValid())
        return false;
    // Rounding down puts the last millisecond before 0001-01-01 on the day before, outside the
    // range.
    const qint64 days = floorDiv(instant.toMSecsSinceEpoch(), 86400000);
    // 0001-01-01 and 9999-12-31.
    return days >= -719162 && days <= 2932896;
}

QString format(const QDateTime& instant) {
    // Past this point the year is 1 to 9999 and fits the four digits written below.
    if (!isWritable(instant))
        return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
    // Fixed width: whole seconds, fractions dropped toward the past.
    const qint64 seconds = floorDiv(instant.toMSecsSinceEpoch(), 1000);
    const qint64 days = floorDiv(seconds, 86400);
    // Never negative, as the day was rounded down: second -1 is day -1 and second 86399, so
    // 1969-12-31T23:59:59Z.
    const unsigned secondOfDay = unsigned(seconds - days * 86400);
    qint64 year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    QString text(20, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    put(out, unsigned(year), 4);
    *out++ = u'-';
    put(out, month, 2);
    *out++ = u'-';
    put(out, day, 2);
    *out++ = u'T';
    put(out, secondOfDay / 3600, 2);
    *out++ = u':';
    put(out, secondOfDay / 60 % 60, 2);
    *out++ = u':';
    put(out, secondOfDay % 60, 2);
    *out = u'Z';
    return text;
}

QString formatWithMilliseconds(const QDateTime& instant) {
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

} // namespace IsoDate
