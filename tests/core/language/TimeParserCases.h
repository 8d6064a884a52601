#pragma once

// Shared by the time parser tests: each case is a text, an anchor, a zone and
// the expected result written as one line (see describe()).

#include "domain/DomainValidationError.h"
#include "language/NaturalLanguageTimeParser.h"
#include "support/EnumText.h"
#include "support/IsoDate.h"

#include <QScopeGuard>
#include <QTest>

#include <ctime>

namespace TimeParserCases {

using namespace Qt::Literals::StringLiterals;

// Wednesday 15 May 2024, 10:00 in Shanghai.
inline const QString wednesday = QStringLiteral("2024-05-15T10:00:00+08:00");
inline const QByteArray shanghai = "Asia/Shanghai";

inline QDateTime instant(const QString& iso) {
    const auto parsed = IsoDate::parse(iso);
    if (!parsed)
        qFatal("bad anchor in test table: %s", qPrintable(iso));
    return *parsed;
}

// Local reading in `zone` with its offset, e.g. "2024-05-16T15:00+08:00".
inline QString local(const QDateTime& value, const QTimeZone& zone) {
    const QDateTime t = value.toTimeZone(zone);
    QString text = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
    if (t.time().second() != 0 || t.time().msec() != 0)
        text += t.toString(QStringLiteral(":ss.zzz"));
    const int offset = t.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return text + (offset < 0 ? u'-' : u'+') + QString::number(minutes / 60).rightJustified(2, u'0') + u':' +
           QString::number(minutes % 60).rightJustified(2, u'0');
}

// "precision/relation at=… on=… label=… remind=…; requested; notes=a | b".
// A day that is the start of its local day shows as the date alone; a reminder
// at the due instant shows as "remind=at".
inline QString describe(const ParsedTemporal& result, const QTimeZone& zone) {
    const TaskSchedule& s = result.schedule;
    QString text = textValue(s.precision) + u'/' + textValue(s.relation);
    if (s.dueAt)
        text += u" at="_s + local(*s.dueAt, zone);
    if (s.dueOn) {
        const QDate day = s.dueOn->toTimeZone(zone).date();
        text += u" on="_s +
                (*s.dueOn == day.startOfDay(zone) ? day.toString(Qt::ISODate) : local(*s.dueOn, zone));
    }
    if (s.timeLabel)
        text += u" label="_s + *s.timeLabel;
    if (s.remindAt)
        text += u" remind="_s + (s.remindAt == s.dueAt ? u"at"_s : local(*s.remindAt, zone));
    if (result.reminderRequested)
        text += u"; requested"_s;
    if (!result.ambiguities.isEmpty())
        text += u"; notes="_s + result.ambiguities.join(u" | "_s);
    return text;
}

inline void addColumns() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QByteArray>("zone");
}

inline void addRow(const QString& text, const QString& expected, const QString& anchor = wednesday,
                   const QByteArray& zone = shanghai) {
    const QByteArray tag = text.toUtf8() + " @ " + anchor.toUtf8() + ' ' + zone;
    QTest::newRow(tag.constData()) << text << expected << anchor << zone;
}

// Runs the current row: the result must match, its schedule must keep the
// schedule's own rules, and the machine's zone must change nothing.
inline void checkRow() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QString, anchor);
    QFETCH(QByteArray, zone);
    const QTimeZone timeZone(zone);
    QVERIFY(timeZone.isValid());
    const ParsedTemporal result = NaturalLanguageTimeParser().parse(text, instant(anchor), timeZone);
    QCOMPARE(describe(result, timeZone), expected);
    try {
        result.schedule.validate();
    } catch (const DomainValidationError& error) {
        QFAIL(qPrintable(u"invalid schedule: "_s + describe(result, timeZone)));
    }

    const QByteArray pinned = qgetenv("TZ");
    const auto restore = qScopeGuard([&] {
        qputenv("TZ", pinned);
        tzset();
    });
    for (const char* machineZone : {"Pacific/Kiritimati", "America/St_Johns"}) {
        qputenv("TZ", machineZone);
        tzset();
        const ParsedTemporal again = NaturalLanguageTimeParser().parse(text, instant(anchor), timeZone);
        QVERIFY2(again == result, qPrintable(u"under TZ="_s + QString::fromLatin1(machineZone) + u": "_s +
                                             describe(again, timeZone)));
    }
}

} // namespace TimeParserCases
