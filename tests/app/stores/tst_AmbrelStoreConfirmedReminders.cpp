// test-needs: session-bus
// A reminder captured and confirmed is filed with the desktop at once and
// shows at its time, over a notification service this test owns on its
// private bus: no press of «刷新状态» needed.
#include "CaptureFixture.h"
#include "app/platform/NotificationServer.h"
#include "capture/CaptureWorkflow.h"
#include "platform/FreedesktopNotificationCenter.h"
#include "support/Ids.h"

#include <QDBusConnection>

using namespace Qt::StringLiterals;

namespace {

// Half a second before 14:59 in Shanghai on the fixture's day.
const QDateTime justBefore(QDate(2026, 5, 1), QTime(6, 58, 59, 500), Qt::UTC);
const QDateTime remindAt(QDate(2026, 5, 1), QTime(6, 59), Qt::UTC);

} // namespace

class ConfirmedRemindersTest : public QObject {
    Q_OBJECT

private slots:
    // Reviewed candidates (the engines' way) and task drafts (the on-device
    // parser's) both go through confirm().
    void confirmedReminderIsFiledAndShows_data() {
        QTest::addColumn<bool>("drafts");
        QTest::newRow("reviewed candidates") << false;
        QTest::newRow("task drafts") << true;
    }
    void confirmedReminderIsFiledAndShows() {
        QFETCH(bool, drafts);
        NotificationServer server;
        QVERIFY(server.start());
        CaptureFixture f;
        f.clock->set(justBefore);
        f.restartWith(std::make_shared<FreedesktopNotificationCenter>(QDBusConnection::sessionBus(), f.clock));
        const QString text = u"提醒我今天14:59给妈妈打电话"_s;

        QUuid captureID;
        if (drafts) {
            AmbrelCapture capture = AmbrelCapture::received(std::nullopt, text, TaskSource::macText, justBefore,
                                                           justBefore);
            CaptureWorkflow workflow(capture);
            workflow.beginParsing(Ids::newId(), justBefore);
            const TaskSchedule schedule(TimePrecision::exact, TimeRelation::at, remindAt, std::nullopt,
                                        u"14:59"_s, remindAt);
            workflow.receiveDrafts({TaskDraft(u"给妈妈打电话"_s, TaskDomain::life, TaskPriority::normal, schedule, 0.9,
                                              text)},
                                   justBefore);
            f.repository().upsert(workflow.capture());
            f.store->reload();
            captureID = capture.id;
        } else {
            captureID = f.submit(text);
            QVERIFY(!captureID.isNull());
            const AmbrelCapture parsed = f.capture(captureID);
            QCOMPARE(parsed.routeCandidates.size(), 1);
            QCOMPARE(parsed.routeCandidates.first().taskFields->schedule.remindAt, std::optional(remindAt));
        }
        QCOMPARE(f.store->scheduledReminderCount(), 0);

        f.store->confirm(captureID);
        QCOMPARE(f.store->errorMessage(), std::nullopt);
        QCOMPARE(f.capture(captureID).status, CaptureStatus::committed);
        QTRY_COMPARE(f.store->scheduledReminderCount(), 1);
        QCOMPARE(f.store->reminderPermissionLabel(), u"提醒已开启"_s);
        QVERIFY(server.shown.isEmpty());

        // The reminder's time comes; the centre's own timer shows it.
        f.clock->set(remindAt.addSecs(1));
        QTRY_COMPARE(server.shown.size(), 1);
        QVERIFY(server.shown.first().body.contains(u"给妈妈打电话"_s));
    }
};

QTEST_MAIN(ConfirmedRemindersTest)
#include "tst_AmbrelStoreConfirmedReminders.moc"
