/*
 * Drives a reminder scheduler against a fake notification centre and checks what ends up filed,
 * what is withdrawn and what the scheduler reports about itself. A test sets the centre's status
 * and any failure first, hands in tasks or ready descriptors, waits on the event loop for the
 * completion, then reads the centre's recorded calls. A whole run compares the full task list with
 * what is pending; an update carries changes only and leans on an earlier run that succeeded. Both
 * the scheduler's clock and the runs use one fixed instant, so no result depends on the day the
 * tests run.
 */
#include "services/AmbrelNotificationScheduler.h"

#include "language/Localization.h"
#include "platform/FakeNotificationCenter.h"
#include "reminders/AmbrelReminderPlanner.h"
#include "support/IsoDate.h"

#include <QtTest>

// The data-driven permission test stores both enums in its table, and addColumn and QFETCH need a
// metatype for that.
Q_DECLARE_METATYPE(NotificationAuthorizationStatus)
Q_DECLARE_METATYPE(AmbrelNotificationPermission)

using namespace Qt::StringLiterals;

namespace {

// The parse result is dereferenced unchecked, so pass only text that IsoDate::parse accepts.
QDateTime at(const char* iso) {
    return *IsoDate::parse(QString::fromLatin1(iso));
}

// Midnight UTC, which is 08:00 in Shanghai. Fire times are mostly written as offsets from it, and
// the filing log expected further down spells out dates derived from it.
const QDateTime now = at("2026-03-01T00:00:00Z");

// Pads n with zeros to the twelve digits of the last group, so 7 ends in 000000000007. The same n
// gives the same id, which lets a test name a task's reminder without keeping the task.
QUuid uuid(int n) {
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// Two calls with the same n and different times stand for one task that was moved: the id, and so
// the reminder's identifier, stays the same.
AmbrelTask reminder(int n, const QDateTime& remindAt, TaskStatus status = TaskStatus::pending) {
    AmbrelTask task;
    task.id = uuid(n);
    task.title = QStringLiteral("任务 %1").arg(n);
    task.status = status;
    task.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, remindAt, std::nullopt, std::nullopt, remindAt);
    return task;
}

// Builds a request to place in the centre directly, as if left there by an earlier run. Its
// trigger is in UTC and its content is left at the default.
NotificationRequest filed(const QString& identifier, const QDateTime& fireDate = now.addDays(1)) {
    NotificationRequest request;
    request.identifier = identifier;
    request.trigger = CalendarNotificationTrigger::at(fireDate, QTimeZone::utc());
    return request;
}

// Keeps the order of the list, so comparing the result also checks the order in which requests are
// held.
QStringList identifiers(const QList<NotificationRequest>& requests) {
    QStringList out;
    for (const auto& request : requests)
        out.append(request.identifier);
    return out;
}

// The centre is shared with the scheduler, so a test can change its status between runs and read
// what was recorded. It must stay declared before the scheduler, whose initializer uses it.
struct Fixture {
    std::shared_ptr<FakeNotificationCenter> center = std::make_shared<FakeNotificationCenter>();
    AmbrelNotificationScheduler scheduler{center, std::make_shared<FixedClock>(now)};

    // Returns once the completion has run. On a time-out QTRY_VERIFY leaves only this helper: the
    // failure is recorded, but the calling test goes on to its next line.
    void reconcile(const QList<AmbrelTask>& tasks) {
        bool done = false;
        scheduler.reconcile(tasks, now, [&] { done = true; });
        QTRY_VERIFY(done);
    }
    // Absent when the run never finished.
    std::optional<bool> requestPermission(const QList<AmbrelTask>& tasks) {
        // Starts empty so that a run that never completes compares unequal to both true and false,
        // and cannot pass for a refusal.
        std::optional<bool> result;
        scheduler.requestPermissionAndReconcile(tasks, now, [&](bool allowed) { result = allowed; });
        (void)QTest::qWaitFor([&] { return result.has_value(); });
        return result;
    }
};

} // namespace

// Each test builds its own Fixture, so filed requests and call counts do not carry over. The
// language preference is static and does; outside the language test, expected texts go through L()
// and so follow whichever language is set.
class TestAmbrelNotificationScheduler : public QObject {
    Q_OBJECT

private slots:
    void firstTimeUserAllowsAndEveryEligibleTaskIsFiled() {
        Fixture f;
        // 09:30:45.8 in Shanghai; the trigger stops at the second.
        const AmbrelTask morning = reminder(1, at("2026-03-02T01:30:45.800Z"));
        const AmbrelTask evening = reminder(2, at("2026-03-02T12:00:00Z"));
        const AmbrelTask done = reminder(3, at("2026-03-02T02:00:00Z"), TaskStatus::completed);

        // Handed in as evening, done, morning, yet expected as morning, evening: the earlier fire
        // time comes first and the completed task gets no request.
        QCOMPARE(f.requestPermission({evening, done, morning}), std::optional(true));
        QCOMPARE(f.scheduler.permission(), AmbrelNotificationPermission::allowed);
        QCOMPARE(f.center->authorizationRequests.size(), 1);
        QVERIFY(f.center->authorizationRequests.first().alert && f.center->authorizationRequests.first().sound);
        QVERIFY(!f.center->authorizationRequests.first().badge);
        QCOMPARE(identifiers(f.center->pending), (QStringList{AmbrelReminderPlanner::identifier(morning.id),
                                                             AmbrelReminderPlanner::identifier(evening.id)}));
        QCOMPARE(f.scheduler.scheduledCount(), 2);
        QCOMPARE(f.scheduler.lastErrorMessage(), std::nullopt);

        const NotificationRequest& first = f.center->pending.first();
        QCOMPARE(first.content, (NotificationContent{L(QStringLiteral("Ambrel提醒")), morning.title, true}));
        const CalendarNotificationTrigger& trigger = first.trigger;
        // The trigger holds calendar fields, which mean an instant only together with their zone:
        // 01:30:45 UTC plus eight hours is 09:30:45 on the same day.
        QCOMPARE(trigger.timeZone.id(), QByteArray("Asia/Shanghai"));
        QCOMPARE((QList<int>{trigger.year, trigger.month, trigger.day, trigger.hour, trigger.minute, trigger.second}),
                 (QList<int>{2026, 3, 2, 9, 30, 45}));
        QVERIFY(!trigger.repeats);
        // Turned back into an instant, the fields give the original time less its 800 ms.
        QCOMPARE(trigger.fireDate(), at("2026-03-02T01:30:45Z"));
    }

    // Covers a refusal that already stands, where no question is asked, and then one given in
    // answer to the question.
    void refusalIsRespected() {
        Fixture f;
        f.center->status = NotificationAuthorizationStatus::authorized;
        f.reconcile({reminder(1, now.addSecs(60))});
        QCOMPARE(f.scheduler.scheduledCount(), 1);

        // Refused earlier: nobody is asked, and what is filed stays untouched.
        f.center->status = NotificationAuthorizationStatus::denied;
        QCOMPARE(f.requestPermission({reminder(2, now.addSecs(60))}), std::optional(false));
        QVERIFY(f.center->authorizationRequests.isEmpty());
        // With permission, an empty list would withdraw the first task's request. Under a refusal
        // the run must stop before that, so the request stays pending although the scheduler
        // counts none as scheduled.
        f.reconcile({});
        QCOMPARE(f.scheduler.permission(), AmbrelNotificationPermission::denied);
        QCOMPARE(f.scheduler.scheduledCount(), 0);
        QCOMPARE(identifiers(f.center->pending), QStringList{AmbrelReminderPlanner::identifier(uuid(1))});
        QVERIFY(f.center->pendingRemovals.isEmpty());

        // Declined when asked.
        Fixture g;
        // The status is left as the fixture has it, so the scheduler does ask here and the centre
        // answers no.
        g.center->grants = false;
        QCOMPARE(g.requestPermission({reminder(1, now.addSecs(60))}), std::optional(false));
        QCOMPARE(g.scheduler.permission(), AmbrelNotificationPermission::denied);
        QVERIFY(g.center->pending.isEmpty());
    }

    // A request that fails with an error ends as denied, like a refusal, but also leaves a message
    // for the user. A plain refusal leaves none, as errorMessageBelongsToTheLatestRun checks.
    void failedAuthorizationRequestIsReported() {
        Fixture f;
        f.center->authorizationError = NotificationError{QStringLiteral("test"), 3};
        // Has to be set before the call that logs. Qt Test also fails the test if the message
        // never comes, so this line checks the logged domain and code as well.
        QTest::ignoreMessage(QtCriticalMsg, "Notification authorization failed: domain=test code=3");
        QCOMPARE(f.requestPermission({reminder(1, now.addSecs(60))}), std::optional(false));
        QCOMPARE(f.scheduler.permission(), AmbrelNotificationPermission::denied);
        QCOMPARE(f.scheduler.lastErrorMessage(), L(QStringLiteral("无法开启系统提醒。")));
        QVERIFY(f.center->pending.isEmpty());
    }

    // Qt Test runs this first and then the test of the same name once per row. Three different
    // statuses count as allowed; only an undetermined one maps to unknown.
    void permissionFollowsTheCentre_data() {
        QTest::addColumn<NotificationAuthorizationStatus>("status");
        QTest::addColumn<AmbrelNotificationPermission>("permission");
        QTest::newRow("not determined") << NotificationAuthorizationStatus::notDetermined
                                        << AmbrelNotificationPermission::unknown;
        QTest::newRow("denied") << NotificationAuthorizationStatus::denied << AmbrelNotificationPermission::denied;
        QTest::newRow("authorized") << NotificationAuthorizationStatus::authorized
                                    << AmbrelNotificationPermission::allowed;
        QTest::newRow("provisional") << NotificationAuthorizationStatus::provisional
                                     << AmbrelNotificationPermission::allowed;
        QTest::newRow("ephemeral") << NotificationAuthorizationStatus::ephemeral
                                   << AmbrelNotificationPermission::allowed;
    }

    void permissionFollowsTheCentre() {
        QFETCH(NotificationAuthorizationStatus, status);
        QFETCH(AmbrelNotificationPermission, permission);
        Fixture f;
        // Starts from a known denied state, so the rows that expect another value pass only if
        // refreshPermission replaces the earlier one.
        f.center->status = NotificationAuthorizationStatus::denied;
        f.reconcile({});
        f.center->status = status;
        bool done = false;
        f.scheduler.refreshPermission([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(f.scheduler.permission(), permission);
    }

    // Only our own prefix, case-sensitively; delivered ones only through
    // identifiers that are still pending.
    void staleRequestsAreWithdrawn() {
        Fixture f;
        f.center->status = NotificationAuthorizationStatus::authorized;
        const QString stale = AmbrelReminderPlanner::identifier(uuid(9));
        const QString firedEarlier = AmbrelReminderPlanner::identifier(uuid(8));
        const QString kept = AmbrelReminderPlanner::identifier(uuid(1));
        const QString foreign = QStringLiteral("ambrel.other.1");
        // Differs from what identifier() gives for this id only in the case of its prefix, so a
        // comparison that ignores case would wrongly withdraw it.
        const QString shouting = QStringLiteral("AMBREL.TASK.") + Ids::lowerText(uuid(7));
        // One request without a task, one whose task has since moved from 10 seconds to an hour
        // ahead, and two that are not the scheduler's to touch.
        f.center->pending = {filed(stale), filed(kept, now.addSecs(10)), filed(foreign), filed(shouting)};
        // The second was delivered and is no longer pending, so the run has no pending identifier
        // that would lead to it and must leave it in place.
        f.center->delivered = {stale, firedEarlier};

        f.reconcile({reminder(1, now.addSecs(3600))});
        QCOMPARE(f.center->pendingRemovals, QList<QStringList>{{stale}});
        QCOMPARE(f.center->deliveredRemovals, QList<QStringList>{{stale}});
        QCOMPARE(f.center->delivered, QStringList{firedEarlier});
        QCOMPARE(identifiers(f.center->pending), (QStringList{kept, foreign, shouting}));
        // Filing under an identifier already pending replaces that request, so the new time shows
        // in the same place and no second entry appears.
        QCOMPARE(f.center->pending.first().trigger.fireDate(), now.addSecs(3600));
        // Three requests are pending, but the two that do not carry the scheduler's prefix are not
        // counted.
        QCOMPARE(f.scheduler.scheduledCount(), 1);

        // Nothing wanted and nothing stale: no removal at all.
        f.center->pending = {filed(foreign)};
        f.reconcile({});
        // Still the one removal from the run above; a call with an empty list would have made it
        // two.
        QCOMPARE(f.center->pendingRemovals.size(), 1);
        QCOMPARE(f.scheduler.scheduledCount(), 0);
        QCOMPARE(f.scheduler.lastErrorMessage(), std::nullopt);
    }

    void failedAdditionStopsTheRun() {
        Fixture f;
        f.center->status = NotificationAuthorizationStatus::authorized;
        // Names the add call that fails, counted from zero: 2 is the third call, which belongs to
        // task 3. Setting it to addCalls, as later tests do, makes the very next add fail.
        f.center->failingAdd = 2;
        QList<AmbrelTask> tasks;
        for (int n = 1; n <= 5; ++n)
            tasks.append(reminder(n, now.addSecs(60 * n)));
        QTest::ignoreMessage(QtCriticalMsg, "Notification scheduling failed: domain=FakeNotificationCenter code=7");
        f.reconcile(tasks);
        QVERIFY(!identifiers(f.center->pending).contains(AmbrelReminderPlanner::identifier(uuid(3))));
        // Requests filed before the failure may still be pending, but a failed run reports none as
        // scheduled.
        QCOMPARE(f.scheduler.scheduledCount(), 0);
        QCOMPARE(f.scheduler.lastErrorMessage(), L(QStringLiteral("系统提醒调度失败，待办仍已保存。")));
        QVERIFY(!f.scheduler.inStep());

        // What the failed run did file is known: the next one files only the rest.
        f.center->failingAdd.reset();
        const int adds = f.center->addCalls;
        // How many of the other reminders got through is left open, so the expected adds come from
        // what is pending. With two of the five filed, the next run must make exactly three more
        // calls.
        const int missing = 5 - int(f.center->pending.size());
        f.reconcile(tasks);
        QCOMPARE(f.center->addCalls, adds + missing);
        QCOMPARE(f.center->pending.size(), 5);
        QCOMPARE(f.scheduler.scheduledCount(), 5);
        QCOMPARE(f.scheduler.lastErrorMessage(), std::nullopt);
    }

    // A failure is news about its own run only: the next run, whatever its
    // outcome, no longer shows it.
    void errorMessageBelongsToTheLatestRun() {
        Fixture f;
        f.center->status = NotificationAuthorizationStatus::authorized;
        f.center->failingAdd = 0;
        QTest::ignoreMessage(QtCriticalMsg, "Notification scheduling failed: domain=FakeNotificationCenter code=7");
        f.reconcile({reminder(1, now.addSecs(60))});
        QVERIFY(f.scheduler.lastErrorMessage());
        f.center->status = NotificationAuthorizationStatus::denied;
        // This run ends at the refusal and files nothing, yet it must still clear the earlier
        // message.
        f.reconcile({reminder(1, now.addSecs(60))});
        QCOMPARE(f.scheduler.lastErrorMessage(), std::nullopt);

        f.center->status = NotificationAuthorizationStatus::authorized;
        f.center->failingAdd = f.center->addCalls;
        QTest::ignoreMessage(QtCriticalMsg, "Notification scheduling failed: domain=FakeNotificationCenter code=7");
        // The reminder was never filed, so this run has to add it and meets the failure. Had it
        // been pending unchanged, no add would be made and nothing would fail.
        f.reconcile({reminder(1, now.addSecs(60))});
        QVERIFY(f.scheduler.lastErrorMessage());
        f.center->status = NotificationAuthorizationStatus::notDetermined;
        f.center->grants = false;
        QCOMPARE(f.requestPermission({}), std::optional(false));
        QCOMPARE(f.scheduler.lastErrorMessage(), std::nullopt);
    }

    // Calls made while a run waits on the centre become one follow-up run with
    // the newest task list; the first run cannot re-file a reminder the newer
    // list dropped.
    void overlappingCallsFoldIntoOneFollowUp() {
        Fixture f;
        f.center->status = NotificationAuthorizationStatus::authorized;
        const AmbrelTask a = reminder(1, now.addSecs(60));
        AmbrelTask aDone = a;
        aDone.status = TaskStatus::completed;
        const AmbrelTask b = reminder(2, now.addSecs(120));

        int finished = 0;
        // The three calls follow one another without returning to the event loop, so the later two
        // arrive while the first is still under way.
        f.scheduler.reconcile({a}, now, [&] { ++finished; });
        f.scheduler.reconcile({aDone}, now, [&] { ++finished; });
        f.scheduler.reconcile({aDone, b}, now, [&] { ++finished; });
        // All three completions run although only two runs take place, so the caller whose list
        // was superseded is not left waiting.
        QTRY_COMPARE(finished, 3);
        QCOMPARE(identifiers(f.center->pending), QStringList{AmbrelReminderPlanner::identifier(b.id)});
        // One listing for the first run and one for the follow-up; a run per call would make
        // three.
        QCOMPARE(f.center->pendingListings, 2);
        QCOMPARE(f.scheduler.scheduledCount(), 1);

        // A call from a completion waits for its turn as well.
        bool second = false;
        // The inner call asks for an empty list from within the outer run's completion. If it were
        // lost or run too early, the first task's reminder would still be pending.
        f.scheduler.reconcile({a}, now, [&] { f.scheduler.reconcile({}, now, [&] { second = true; }); });
        QTRY_VERIFY(second);
        QVERIFY(f.center->pending.isEmpty());
    }

    // Once everything is filed, an update files the changed reminders only:
    // one moved, one withdrawn, one unchanged, one new, and nothing listed.
    // Before that, or after a failure, it is a whole run.
    void updatesTouchOnlyWhatChanged() {
        Fixture f;
        f.center->status = NotificationAuthorizationStatus::authorized;
        // The planner's result is dereferenced unchecked, so the task must be one that gets a
        // reminder at `now`.
        const auto descriptor = [](const AmbrelTask& task) { return *AmbrelReminderPlanner::descriptor(task, now); };
        const QList<AmbrelTask> tasks{reminder(1, now.addSecs(60)), reminder(2, now.addSecs(120)),
                                      reminder(3, now.addSecs(180))};
        int wholeLists = 0;
        // Wraps a task list in a function that counts its calls, which shows when the scheduler
        // falls back to the full list. The inner lambda copies the list because it is called after
        // this one has returned.
        const auto wanted = [&](const QList<AmbrelTask>& list) {
            return [&wholeLists, list] {
                ++wholeLists;
                return AmbrelReminderPlanner::descriptors(list, now);
            };
        };
        const auto update = [&](QList<AmbrelReminderDescriptor> changed, QStringList withdrawn,
                                const QList<AmbrelTask>& all) {
            bool done = false;
            f.scheduler.update(std::move(changed), std::move(withdrawn), wanted(all), [&] { done = true; });
            QTRY_VERIFY(done);
        };

        // Names one changed reminder, but nothing has been filed yet, so the scheduler asks for
        // the full list and files all three.
        update({descriptor(tasks[0])}, {}, tasks);
        QCOMPARE(wholeLists, 1);
        QCOMPARE(f.center->pendingListings, 1);
        QCOMPARE(f.center->addCalls, 3);
        QVERIFY(f.scheduler.inStep());

        const AmbrelTask moved = reminder(1, now.addSecs(600));
        const AmbrelTask added = reminder(4, now.addSecs(30));
        // The log names what a run changed, by identifier and time, never by
        // title: it is how a todo changed on another machine is seen filed.
        QTest::ignoreMessage(QtInfoMsg, "Reminders filed: 2 - ambrel.task.00000000-0000-4000-8000-000000000001 at "
                                        "2026-03-01T00:10:00Z, ambrel.task.00000000-0000-4000-8000-000000000004 at "
                                        "2026-03-01T00:00:30Z; withdrawn: 1; held: 3");
        // The unchanged third task is among the changes and must cost no add: 3 earlier calls plus
        // the moved and the new one make 5. Held stays at 3, one added and one withdrawn. The full
        // list is empty, so falling back to it by mistake would withdraw everything.
        update({descriptor(moved), descriptor(tasks[2]), descriptor(added)},
               {AmbrelReminderPlanner::identifier(tasks[1].id)}, {});
        QCOMPARE(wholeLists, 1);
        QCOMPARE(f.center->pendingListings, 1);
        QCOMPARE(f.center->addCalls, 5);
        QCOMPARE(f.center->pendingRemovals, QList<QStringList>{{AmbrelReminderPlanner::identifier(tasks[1].id)}});
        QCOMPARE(f.center->deliveredRemovals, f.center->pendingRemovals);
        QStringList got;
        for (const NotificationRequest& request : std::as_const(f.center->pending))
            got << request.identifier + u' ' + request.trigger.fireDate().toString(Qt::ISODate);
        // Both sides are sorted because only the pairs of identifier and time matter here, not the
        // order in which the centre holds them.
        got.sort();
        QStringList expected;
        for (const AmbrelReminderDescriptor& d : AmbrelReminderPlanner::descriptors({moved, tasks[2], added}, now))
            expected << d.identifier + u' ' + d.fireDate.toString(Qt::ISODate);
        expected.sort();
        QCOMPARE(got, expected);
        QCOMPARE(f.scheduler.scheduledCount(), 3);

        // A failed filing leaves the scheduler out of step: the next update
        // files everything again.
        f.center->failingAdd = f.center->addCalls;
        QTest::ignoreMessage(QtCriticalMsg, "Notification scheduling failed: domain=FakeNotificationCenter code=7");
        // Still in step when it starts, so this update does not ask for the full list; the failed
        // add is what puts the scheduler out of step.
        update({descriptor(reminder(5, now.addSecs(90)))}, {}, {});
        QVERIFY(!f.scheduler.inStep());
        // Carries no changes of its own. The full list it falls back to lacks task 4, whose
        // reminder is therefore withdrawn, leaving two.
        update({}, {}, {moved, tasks[2]});
        QCOMPARE(wholeLists, 2);
        QVERIFY(f.scheduler.inStep());
        QCOMPARE(identifiers(f.center->pending).size(), 2);
    }

    // After a change of language every reminder filed is filed again under
    // the new language's title, and only once; a whole run does the same for
    // those it would leave alone. Out of step, a retitle withdraws nothing.
    void remindersTakeTheNewLanguagesTitle() {
        // Set outright so that the titles expected below do not depend on the language in force
        // before this test.
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
        Fixture f;
        f.center->status = NotificationAuthorizationStatus::authorized;
        const QList<AmbrelTask> tasks{reminder(1, now.addSecs(60)), reminder(2, now.addSecs(120))};
        f.reconcile(tasks);
        QCOMPARE(f.center->addCalls, 2);
        const auto titles = [&] {
            QStringList all;
            for (const NotificationRequest& request : std::as_const(f.center->pending))
                all << request.content.title;
            return all;
        };
        QCOMPARE(titles(), (QStringList{u"Ambrel提醒"_s, u"Ambrel提醒"_s}));

        AmbrelLocalization::setPreference(AppLanguage::english, false);
        bool done = false;
        // Takes no task list: it works from the reminders the scheduler already holds.
        f.scheduler.retitle([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(f.center->addCalls, 4);
        QCOMPARE(titles(), (QStringList{L(u"Ambrel提醒"_s), L(u"Ambrel提醒"_s)}));
        // Guards the comparison above, which would also pass if L() returned the Chinese text
        // unchanged.
        QVERIFY(titles().first() != u"Ambrel提醒"_s);
        QCOMPARE(identifiers(f.center->pending).size(), 2);
        // Already under this title: nothing filed again.
        done = false;
        f.scheduler.retitle([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(f.center->addCalls, 4);

        // A whole run after the switch back files the unchanged ones again too.
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
        // The times are the same as before, so the two extra adds, 4 to 6, come from the titles
        // alone.
        f.reconcile(tasks);
        QCOMPARE(f.center->addCalls, 6);
        QCOMPARE(titles(), (QStringList{u"Ambrel提醒"_s, u"Ambrel提醒"_s}));

        // Out of step (a filing failed), a retitle leaves what is held alone.
        f.center->failingAdd = f.center->addCalls;
        QTest::ignoreMessage(QtCriticalMsg, "Notification scheduling failed: domain=FakeNotificationCenter code=7");
        // The switch gives the run something to file. Under the old language both reminders would
        // match what is pending, no add would be made and the planned failure would not occur.
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        f.reconcile(tasks);
        QVERIFY(!f.scheduler.inStep());
        const int pendingBefore = int(f.center->pending.size());
        done = false;
        f.scheduler.retitle([&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(int(f.center->pending.size()), pendingBefore);
        // Holds for the whole test: filing under a new title replaces a request and needs no
        // removal first.
        QVERIFY(f.center->pendingRemovals.isEmpty());
        // Put back because the preference outlives the fixture.
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
    }

    // An update asked for while a whole run files waits for it, and a whole
    // run asked for later takes its place.
    void updatesKeepTheirOrder() {
        Fixture f;
        f.center->status = NotificationAuthorizationStatus::authorized;
        const AmbrelTask a = reminder(1, now.addSecs(60));
        const AmbrelTask aMoved = reminder(1, now.addSecs(900));
        QStringList finished;
        f.scheduler.reconcile({a}, now, [&] { finished << "whole"; });
        // Gives no source for the full list. None is needed, since the whole run ahead of it
        // leaves the scheduler in step.
        f.scheduler.update({*AmbrelReminderPlanner::descriptor(aMoved, now)}, {}, {}, [&] { finished << "update"; });
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished, (QStringList{"whole", "update"}));
        QCOMPARE(f.center->pending.size(), 1);
        // 900 seconds is the update's time. Had it run before the whole run, the reminder would be
        // back at 60.
        QCOMPARE(f.center->pending.first().trigger.fireDate(), now.addSecs(900));

        f.scheduler.reconcile({a}, now, [&] { finished << "whole"; });
        f.scheduler.update({}, {AmbrelReminderPlanner::identifier(a.id)}, {}, [&] { finished << "update"; });
        // The outcome tells the order: ending with the first call would leave the reminder at 60
        // seconds, ending with the update would leave none, and only this call leaves it at 900.
        f.scheduler.reconcile({aMoved}, now, [&] { finished << "newest"; });
        QTRY_COMPARE(finished.size(), 5);
        QCOMPARE(finished.mid(2), (QStringList{"whole", "update", "newest"}));
        QCOMPARE(f.center->pending.size(), 1);
        QCOMPARE(f.center->pending.first().trigger.fireDate(), now.addSecs(900));
    }
};

// Runs the tests under a QCoreApplication, which gives the waits an event loop without a display.
// The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAmbrelNotificationScheduler)
#include "tst_AmbrelNotificationScheduler.moc"
