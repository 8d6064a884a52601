/*
 * Checks when a capture needs a project and what is added when tasks lack one. The raw text and
 * the number of items decide whether a project is required; if it is and some tasks have none, one
 * fallback project is appended and those tasks are pointed at it, otherwise the list stays as it
 * was. Short shape strings are turned into candidate lists, and the result is compared with the
 * list before the change. The same policy's confirmation check must then accept it.
 */
#include "language/Localization.h"
#include "planning/CaptureCandidateStableID.h"
#include "planning/CaptureProjectAssociationPolicy.h"
#include "planning/CodexCapturePlanValidationError.h"
#include "support/Ids.h"

#include <QtTest>

namespace {

const QUuid captureID = *Ids::parse(u"6F1C2A3B-4D5E-4F60-A1B2-C3D4E5F6A7B8");
const QUuid existing = *Ids::parse(u"A0000000-0000-4000-8000-000000000001");

// "P" a project, "T:title" a task without a project, "A:title" one with.
QList<CaptureRouteCandidate> candidates(const QStringList& shapes) {
    QList<CaptureRouteCandidate> out;
    int n = 0;
    for (const QString& shape : shapes) {
        // Numbered by position, so a test can tell which candidate lent its evidence: P followed
        // by T:写稿 gives 证据0 and 证据1.
        const QString evidence = QStringLiteral("证据%1").arg(n++);
        if (shape == u"P") {
            out.append(CaptureRouteCandidate(CaptureCandidateType::project, QStringLiteral("项目"), std::nullopt,
                                             std::nullopt, std::nullopt, std::nullopt, 0.9, evidence,
                                             CaptureProjectFields(QStringLiteral("结果"))));
            continue;
        }
        std::optional<QUuid> project;
        if (shape.startsWith(u"A:"))
            project = existing;
        out.append(CaptureRouteCandidate(CaptureCandidateType::task, shape.mid(2), std::nullopt, std::nullopt,
                                         std::nullopt, project, 0.9, evidence));
    }
    return out;
}

} // namespace

class TestCaptureProjectAssociationPolicy : public QObject {
    Q_OBJECT

private slots:
    void wording_data();
    void wording();
    void fallback_data();
    void fallback();
    void fallbackFollowsTheLanguage();
};

void TestCaptureProjectAssociationPolicy::wording_data() {
    QTest::addColumn<QString>("rawText");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("required");

    // Sixteen characters is the widest gap still matched between the action and the project word;
    // the row with one more 的 makes 17 and fails.
    const QString gap16 = QString(16, u'的');
    QTest::newRow("everyday item") << "买牛奶" << 0 << false;
    QTest::newRow("one item") << "买牛奶" << 1 << false;
    // Two items are enough by themselves, even with empty text; a single everyday item is not.
    QTest::newRow("two items, no text") << "" << 2 << true;
    QTest::newRow("action then project word") << "下周完成项目验收" << 0 << true;
    QTest::newRow("project word then action") << "项目复盘后拆分待办" << 0 << true;
    QTest::newRow("16 between") << "完成" + gap16 + "项目" << 0 << true;
    QTest::newRow("17 between") << "完成" + gap16 + "的项目" << 0 << false;
    QTest::newRow("a line break between") << "完成\n项目" << 0 << false;
    QTest::newRow("负责 leads only") << "负责新项目" << 0 << true;
    QTest::newRow("负责 never follows") << "项目负责" << 0 << false;
    QTest::newRow("交付 both ways") << "交付物交付" << 0 << true;
}

void TestCaptureProjectAssociationPolicy::wording() {
    QFETCH(QString, rawText);
    QFETCH(int, count);
    QFETCH(bool, required);
    QCOMPARE(CaptureProjectAssociationPolicy::requiresProjectContext(rawText, count), required);
}

void TestCaptureProjectAssociationPolicy::fallback_data() {
    QTest::addColumn<QString>("rawText");
    QTest::addColumn<QStringList>("shapes");
    QTest::addColumn<QString>("expected"); // none, general or health

    QTest::newRow("one everyday task") << "买牛奶" << QStringList{"T:买牛奶"} << "none";
    QTest::newRow("two tasks") << "买牛奶，取快递" << QStringList{"T:买牛奶", "T:取快递"} << "general";
    QTest::newRow("project wording, one task") << "下周完成项目验收" << QStringList{"T:验收"} << "general";
    QTest::newRow("health titles") << "吃药，复诊" << QStringList{"T:吃药", "T:复诊"} << "health";
    // 吃药 stands in the text but in no task title, so the health project is not chosen.
    QTest::newRow("health only in the raw text") << "吃药前买牛奶，取快递" << QStringList{"T:买牛奶", "T:取快递"}
                                                 << "general";
    // Only titles still lacking a project are weighed, so the assigned 吃药 does not make the
    // fallback a health one.
    QTest::newRow("health title already assigned") << "吃药，取快递" << QStringList{"A:吃药", "T:取快递"}
                                                   << "general";
    // The wording asks for a project, but no task is left to assign, so nothing is added.
    QTest::newRow("all assigned") << "下周完成项目验收" << QStringList{"A:验收", "A:复盘"} << "none";
    QTest::newRow("the plan's project is not borrowed") << "推进发布计划" << QStringList{"P", "T:写稿"}
                                                        << "general";
    QTest::newRow("only projects") << "推进发布计划" << QStringList{"P", "P"} << "none";
    // The fallback is added beyond the plan's limits.
    QTest::newRow("five projects, one left") << "推进发布计划" << QStringList{"P", "P", "P", "P", "P", "T:写稿"}
                                             << "general";
    QTest::newRow("five projects, all assigned") << "推进发布计划"
                                                 << QStringList{"P", "P", "P", "P", "P", "A:写稿"} << "none";
    // Nineteen assigned tasks and one unassigned; the fallback makes the list 21 long.
    QStringList twenty(19, QStringLiteral("A:写稿"));
    twenty.append(QStringLiteral("T:校对"));
    QTest::newRow("twenty candidates") << "写稿" << twenty << "general";
}

void TestCaptureProjectAssociationPolicy::fallback() {
    QFETCH(QString, rawText);
    QFETCH(QStringList, shapes);
    QFETCH(QString, expected);

    const QList<CaptureRouteCandidate> before = candidates(shapes);
    // A copy, not a second call to candidates(), so the candidates' ids compare equal however they
    // were chosen.
    QList<CaptureRouteCandidate> list = before;
    CaptureProjectAssociationPolicy::assignFallbackProjectsIfNeeded(list, captureID, rawText);
    QVERIFY(CaptureProjectAssociationPolicy::canConfirm(rawText, list));
    if (expected == u"none") {
        QCOMPARE(list, before);
        return;
    }
    // A fallback is expected only where the list could not be confirmed without it.
    QVERIFY(!CaptureProjectAssociationPolicy::canConfirm(rawText, before));

    const bool health = expected == u"health";
    // Derived from the capture's id and a fixed reference, so repeating the step for one capture
    // gives the same project again.
    const QUuid id = CaptureCandidateStableID::make(captureID, health ? "fallback_health_project" : "fallback_project");
    QCOMPARE(list.size(), before.size() + 1);
    // Each row that expects a fallback has at least one unassigned task, so this is set before it
    // serves as an index below.
    qsizetype firstUnassigned = -1;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const bool wasUnassigned = before[i].type != CaptureCandidateType::project && !before[i].projectID;
        if (wasUnassigned && firstUnassigned < 0)
            firstUnassigned = i;
        auto expectedCandidate = before[i];
        if (wasUnassigned)
            expectedCandidate.projectID = id;
        QCOMPARE(list[i], expectedCandidate);
    }
    // The fallback borrows the evidence of the first unassigned task. For A:吃药 and T:取快递 that is
    // 证据1, since the task at index 0 already has a project.
    QCOMPARE(list.last(),
             CaptureRouteCandidate(id, CaptureCandidateType::project, health ? "生活" : "本次待办整理", std::nullopt,
                                   std::nullopt, std::nullopt, std::nullopt, 0.8, before[firstUnassigned].evidence,
                                   CaptureProjectFields(health ? "安排并跟进日常生活与健康事项"
                                                               : "整理本次尚未归属的待办事项")));
}

void TestCaptureProjectAssociationPolicy::fallbackFollowsTheLanguage() {
    // The language is set globally, not passed in. It goes back to Chinese before the comparisons,
    // because a failed QCOMPARE returns at once and would leave English set. The title and outcome
    // are still English by then, as they were written when the fallback was made.
    AmbrelLocalization::setPreference(AppLanguage::english, false);
    QList<CaptureRouteCandidate> list = candidates({"T:吃药", "T:复诊"});
    CaptureProjectAssociationPolicy::assignFallbackProjectsIfNeeded(list, captureID, "吃药，复诊");
    AmbrelLocalization::setPreference(AppLanguage::chinese, false);
    QCOMPARE(list.last().title, QStringLiteral("Life"));
    QCOMPARE(list.last().projectFields->outcome, QStringLiteral("Plan and follow up daily-life and health items"));
}

QTEST_APPLESS_MAIN(TestCaptureProjectAssociationPolicy)
#include "tst_CaptureProjectAssociationPolicy.moc"
