#include "IsoDate.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

namespace {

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

} // namespace

namespace IsoDate {

std::optional<QDateTime> parse(QStringView s) {
    // yyyy-MM-ddTHH:mm:ss
    int year, month, day, hour, minute, second;
    if (s.size() < 20)
        return std::nullopt;
    if (!digits(s, 0, 4, year) || s[4] != u'-' || !digits(s, 5, 2, month) || s[7] != u'-' ||
        !digits(s, 8, 2, day) || s[10] != u'T' || !digits(s, 11, 2, hour) || s[13] != u':' ||
        !digits(s, 14, 2, minute) || s[16] != u':' || !digits(s, 17, 2, second))
        return std::nullopt;
    qsizetype pos = 19;
    int millis = 0;
    if (pos < s.size() && s[pos] == u'.') {
        ++pos;
        const qsizetype start = pos;
        while (pos < s.size() && s[pos].unicode() >= u'0' && s[pos].unicode() <= u'9') {
            if (pos - start < 3)
                millis = millis * 10 + (s[pos].unicode() - u'0');
            ++pos;
        }
        const qsizetype n = pos - start;
        if (n == 0)
            return std::nullopt;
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
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != u':' ||
            !digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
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

QString format(const QDateTime& instant) {
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

QString formatWithMilliseconds(const QDateTime& instant) {
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

} // namespace IsoDate
