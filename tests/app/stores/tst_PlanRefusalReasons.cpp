/*
 * Checks that a refused capture plan is explained by the field at fault and the limit it broke.
 * Each data row pairs an edit with the reason expected. The test builds a plan with one task,
 * applies the edit, runs the validator and turns the exception it throws into text. A row
 * therefore has to break one rule and leave the rest of the plan acceptable, or another fault
 * could be the one reported.
 */
#include "planning/CodexCapturePlanValidationError.h"
#include "planning/CodexCapturePlanValidator.h"
#include "stores/EngineFailureReason.h"

#include "core/planning/PlanFixtures.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace PlanFixtures;

// What a capture's notice and the connection test say of a refused plan:
// the field at fault and the limit it went past, through the real validator.
class TestPlanRefusalReasons : public QObject {
    Q_OBJECT

private slots:
    void namesTheFieldAndTheLimit_data() {
        QTest::addColumn<PlanEdit>("edit");
        QTest::addColumn<QString>("reason");
        const QString quote = u"给客户发报价"_s;
        // Changes the one task of the base plan in place, so objects[0] has to exist when the edit
        // runs. Rows about other kinds of object replace p.objects instead.
        const auto onTask = [](std::function<void(CodexObjectPlan&)> change) {
            return PlanEdit([change](CodexCapturePlan& p) { change(p.objects[0]); });
        };
        // One character past the limit: 121 against the 120 that the message names. The other
        // length rows do the same, with 4001, 41 and 241.
        QTest::newRow("task title") << onTask([](CodexObjectPlan& o) { o.title = u"做"_s.repeated(121); })
                                    << u"任务标题超过 120 个字"_s;
        QTest::newRow("project title") << PlanEdit([quote](CodexCapturePlan& p) {
            p.newProjects = {project(u"p1"_s, u"项"_s.repeated(121), quote)};
        }) << u"项目标题超过 120 个字"_s;
        QTest::newRow("empty note title") << PlanEdit([quote](CodexCapturePlan& p) {
            p.objects = {object(u"n1"_s, u"note"_s, QString(), quote)};
        }) << u"对象标题为空"_s;
        QTest::newRow("task body") << onTask([](CodexObjectPlan& o) { o.body = u"文"_s.repeated(4001); })
                                   << u"任务正文超过 4000 个字"_s;
        QTest::newRow("empty outcome") << PlanEdit([quote](CodexCapturePlan& p) {
            p.newProjects = {project(u"p1"_s, u"报价"_s, quote)};
            p.newProjects[0].outcome.clear();
        }) << u"项目的预期结果为空"_s;
        // The reason shares no wording with the quote, while the title and evidence still come
        // from it, so the reason alone is at fault.
        QTest::newRow("reason not quoted") << PlanEdit([quote](CodexCapturePlan& p) {
            p.objects = {object(u"d1"_s, u"decision"_s, u"发报价"_s, quote)};
            p.objects[0].reason = u"别的理由"_s;
        }) << u"reason 不是原文的连续片段"_s;
        QTest::newRow("domain") << onTask([](CodexObjectPlan& o) { o.taskFields->domain = u"home"_s; })
                                << u"task_fields.domain 无效"_s;
        // "下周五" does not occur in the captured text "给客户发报价", so it cannot stand as evidence for
        // the time.
        QTest::newRow("time wording not quoted")
            << onTask([](CodexObjectPlan& o) { o.taskFields = onDay({u"下周五"_s}); })
            << u"task_fields.time_evidence 无效"_s;
        QTest::newRow("time label") << onTask([](CodexObjectPlan& o) { o.taskFields->timeLabel = u"段"_s.repeated(41); })
                                    << u"task_fields.time_label 超过 40 个字"_s;
        QTest::newRow("task without task_fields") << onTask([](CodexObjectPlan& o) { o.taskFields.reset(); })
                                                  << u"task_fields 无效"_s;
        QTest::newRow("waiting for") << PlanEdit([quote](CodexCapturePlan& p) {
            p.objects = {object(u"w1"_s, u"waiting"_s, u"等报价"_s, quote)};
            p.objects[0].waitingFields = CodexWaitingFieldsPlan(u"王"_s.repeated(241), std::nullopt);
        }) << u"等待对象超过 240 个字"_s;
        // Where the code says all, its own words stay.
        QTest::newRow("count") << PlanEdit([](CodexCapturePlan& p) { p.objects.clear(); }) << u"对象数量不合要求"_s;
        QTest::newRow("evidence") << onTask([](CodexObjectPlan& o) { o.evidence = u"不在原文"_s; })
                                  << u"evidence 不是原文的连续片段"_s;
    }
    void namesTheFieldAndTheLimit() {
        QFETCH(PlanEdit, edit);
        QFETCH(QString, reason);
        // Has to stay the same text as the quote in the data function: the rows cite it as
        // evidence, and evidence must be a continuous piece of the capture.
        const QString quote = u"给客户发报价"_s;
        CodexCapturePlan p = plan({}, {task(u"t1"_s, u"发报价"_s, quote)});
        edit(p);
        try {
            CodexCapturePlanValidator::validate(p, capture(quote), context());
            QFAIL("the plan passed");
        } catch (const CodexCapturePlanValidationError&) {
            // std::current_exception() is null outside a handler, so the reason is read here. The
            // first row expects "计划未通过检查：任务标题超过 120 个字".
            QCOMPARE(EngineFailureReason::of(std::current_exception(), 60s), u"计划未通过检查："_s + reason);
        }
    }
};

QTEST_GUILESS_MAIN(TestPlanRefusalReasons)
#include "tst_PlanRefusalReasons.moc"
