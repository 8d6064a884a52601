// Reminders due together: the one line that names them, shown by the
// notification and spoken in the window, in both languages, and the todo a
// reminder's identifier names.
#include "language/Localization.h"
#include "reminders/AmbrelReminderPlanner.h"
#include "services/DueReminders.h"
#include "views/components/ComponentPresenters.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

AmbrelTask titled(const QString& title) {
    AmbrelTask task;
    task.title = title;
    return task;
}

} // namespace

class tst_DueReminders : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row as well as each test function. The language preference
    // outlives a row, so without the reset an English row would leave its language to whatever
    // runs next.
    void cleanup() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    void lineNamesHowManyAndTheFirst_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("line");
        QTest::newRow("two") << false << 2 << u"2 条提醒：交房租、买牛奶"_s;
        QTest::newRow("three") << false << 3 << u"3 条提醒：交房租、买牛奶、写周报"_s;
        QTest::newRow("thirty") << false << 30 << u"30 条提醒：交房租、买牛奶、写周报等"_s;
        QTest::newRow("two, English") << true << 2 << u"2 reminders: 交房租, 买牛奶"_s;
        QTest::newRow("thirty, English") << true << 30 << u"30 reminders: 交房租, 买牛奶, 写周报 and more"_s;
    }

    void lineNamesHowManyAndTheFirst() {
        QFETCH(bool, english);
        QFETCH(int, count);
        QFETCH(QString, line);
        AmbrelLocalization::setPreference(english ? AppLanguage::english : AppLanguage::chinese, false);
        const QStringList all{u"交房租"_s, u"买牛奶"_s, u"写周报"_s, u"订机票"_s};
        QList<AmbrelTask> due;
        // From index 3 on, the fourth title repeats: a count of 30 gives three distinct titles and
        // then 27 copies of 订机票, which must not show up in the line.
        for (int i = 0; i < count; ++i)
            due.append(titled(all.at(std::min(i, int(all.size()) - 1))));
        // The count travels apart from the titles. For 30, mid(0, 30) yields just the four titles
        // there are, yet the line must say 30; three titles fit without the closing "and more".
        QCOMPARE(DueReminders::line(count, all.mid(0, count)), line);
        // Spoken in the window alike; one alone keeps its title and time.
        const QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(1, 0), QTimeZone::utc());
        QCOMPARE(TaskSpokenText::reminders(due, now), line);
        QCOMPARE(TaskSpokenText::reminders(due.mid(0, 1), now), TaskSpokenText::reminder(due.first(), now));
        // With nothing due, the spoken text is empty rather than a line that counts zero.
        QCOMPARE(TaskSpokenText::reminders({}, now), QString());
    }

    void identifierNamesItsTodo() {
        const QUuid id = QUuid::fromString(u"1B4E28BA-2FA1-11D2-883F-0016D3CCA427"_s);
        QCOMPARE(DueReminders::taskID(AmbrelReminderPlanner::identifier(id)), std::optional(id));
        QCOMPARE(DueReminders::taskID(u"ambrel.task.click"_s), std::nullopt);
        // The prefix is matched by case: a well-formed UUID behind capitals is still refused.
        QCOMPARE(DueReminders::taskID(u"AMBREL.TASK.1b4e28ba-2fa1-11d2-883f-0016d3cca427"_s), std::nullopt);
        QCOMPARE(DueReminders::taskID(u"other.1b4e28ba-2fa1-11d2-883f-0016d3cca427"_s), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_DueReminders)
#include "tst_DueReminders.moc"
