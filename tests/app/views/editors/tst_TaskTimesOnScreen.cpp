// Task times and days on screen are Shanghai's, as task days are computed,
// whatever zone the machine runs in: a capture confirmed and opened in the
// editors, and the overview's date line.
#include "app/stores/CaptureFixture.h"
#include "views/CompactAmbrelView.h"
#include "views/MenuBarAmbrelView.h"
#include "views/capture/CaptureCandidateEditorSheet.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"
#include "views/home/AmbrelHomeView.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

void setMachineZone(const QByteArray& zone) {
    qputenv("TZ", zone);
    tzset();
}

// Saturday 22:40 in UTC and 14:40 in Los Angeles, already Sunday 06:40 in Shanghai.
const QDateTime saturdayEvening(QDate(2026, 12, 12), QTime(22, 40), Qt::UTC);
// "明天下午3点" then: Monday 15:00 in Shanghai.
const QDateTime mondayThreePM(QDate(2026, 12, 14), QTime(7, 0), Qt::UTC);
const QDateTime mondayThreePMWallClock(QDate(2026, 12, 14), QTime(15, 0), Qt::UTC);

} // namespace

class TaskTimesOnScreenTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setMachineZone("UTC"); }

    void capturedTimeShownAndSavedInShanghai_data() {
        QTest::addColumn<QByteArray>("machineZone");
        QTest::newRow("utc") << QByteArray("UTC");
        QTest::newRow("los angeles") << QByteArray("America/Los_Angeles");
    }
    void capturedTimeShownAndSavedInShanghai() {
        QFETCH(QByteArray, machineZone);
        setMachineZone(machineZone);
        CaptureFixture f;
        f.clock->set(saturdayEvening);
        f.store->reload();

        AmbrelHomeView home(*f.store);
        auto* date = home.findChild<QLabel*>(u"homeDate"_s);
        QVERIFY(date);
        QCOMPARE(date->text(), u"12月13日星期日"_s);

        const QUuid captureID = f.submit(u"明天下午3点给客户发报价"_s);
        QVERIFY(!captureID.isNull());
        const AmbrelCapture reviewed = f.capture(captureID);
        QCOMPARE(reviewed.routeCandidates.size(), 1);

        // The candidate's editor before confirming.
        CaptureCandidateDraft candidate(reviewed.routeCandidates.first(), f.clock->now());
        CaptureCandidateEditorSheet candidateSheet(&candidate, {});
        QCOMPARE(candidateSheet.dateTimePicker()->dateTime(), mondayThreePMWallClock);
        QCOMPARE(candidateSheet.dateTimePicker()->text(), u"2026-12-14 15:00"_s);
        QCOMPARE(candidateSheet.datePicker()->date(), QDate(2026, 12, 14));
        // Unchanged, it gives back the candidate as parsed, wording included.
        QVERIFY(candidate.candidate() == reviewed.routeCandidates.first());

        f.store->confirm(captureID);
        QCOMPARE(f.store->errorMessage(), std::nullopt);
        const QUuid taskID = reviewed.routeCandidates.first().id;
        const std::optional<AmbrelTask> confirmed = recordWithID(f.store->tasks(), taskID);
        QVERIFY(confirmed);
        QCOMPARE(confirmed->schedule.dueAt, mondayThreePM);
        QCOMPARE(confirmed->schedule.timeLabel, std::optional(u"下午3点"_s));

        TaskEditButton button(*f.store, taskID);
        button.click();
        TaskEditSheet* sheet = button.sheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->datePicker()->dateTime(), mondayThreePMWallClock);
        QCOMPARE(sheet->datePicker()->text(), u"2026-12-14 15:00"_s);

        // Saved unchanged: nothing but the edit's own version and time moves.
        sheet->saveButton()->click();
        QVERIFY(!button.sheet());
        QCOMPARE(f.store->errorMessage(), std::nullopt);
        std::optional<AmbrelTask> saved = recordWithID(f.store->tasks(), taskID);
        QVERIFY(saved);
        QCOMPARE(saved->version, confirmed->version + 1);
        saved->version = confirmed->version;
        saved->updatedAt = confirmed->updatedAt;
        QCOMPARE(saved->schedule, confirmed->schedule);
        QVERIFY(*saved == *confirmed);
    }

    // A task at 15:00 on the Shanghai Sunday is today's in the compact window
    // and the tray while the machine's own day is still Saturday.
    void todayIsShanghaisInCompactWindowAndTray_data() { capturedTimeShownAndSavedInShanghai_data(); }
    void todayIsShanghaisInCompactWindowAndTray() {
        QFETCH(QByteArray, machineZone);
        setMachineZone(machineZone);
        CaptureFixture f;
        f.clock->set(saturdayEvening);
        f.store->reload();
        const QUuid captureID = f.submit(u"今天下午3点给客户发报价"_s);
        QVERIFY(!captureID.isNull());
        f.store->confirm(captureID);
        QCOMPARE(f.store->errorMessage(), std::nullopt);
        QCOMPARE(f.store->todayTaskCount(), 1);
        QCOMPARE(f.store->todayTasks().first().schedule.dueAt,
                 std::optional(QDateTime(QDate(2026, 12, 13), QTime(7, 0), Qt::UTC)));

        CompactAmbrelView compact(*f.store);
        QStringList times;
        for (const QLabel* label : compact.findChildren<QLabel*>(u"time"_s))
            times.append(label->text());
        QCOMPARE(times, QStringList{u"下午3点"_s});

        MenuBarAmbrelView tray(*f.store);
        QStringList lines;
        for (const QAction* action : tray.actions())
            if (!action->isSeparator() && !action->isEnabled())
                lines.append(action->text());
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first() != u"今天没有事项"_s);
    }
};

QTEST_MAIN(TaskTimesOnScreenTest)
#include "tst_TaskTimesOnScreen.moc"
