/*
 * Checks how the planning and task enumerations map to text and back. Two small templates reduce
 * enumerations of different types to plain string lists and yes/no readers, so that a single
 * data-driven test body can serve them all. The remaining tests cover texts that occur in more
 * than one enumeration, and hashing. The expected texts are spelled out by hand, so a renamed,
 * added or moved case fails here until its row is changed too.
 */
#include "domain/PlanningEnumerations.h"
#include "domain/TaskEnumerations.h"

#include <QSet>
#include <QStringList>
#include <QtTest>
#include <functional>

namespace {

// Text values of all cases, in case order; every one must read back as its case.
template <typename E> QStringList texts() {
    // A case that does not read back adds a marker after its text. The list is then longer than
    // the expected one, and the row fails with the marker showing which case broke. enumFromText
    // gives an optional, and an empty optional differs from any case, so an unreadable text is
    // caught by the same comparison as a wrongly read one.
    QStringList out;
    for (E e : allCases<E>()) {
        out << textValue(e);
        if (enumFromText<E>(textValue(e)) != e)
            out << QStringLiteral("<does not read back>");
    }
    return out;
}

// Whether `text` reads as some case of E.
template <typename E> bool reads(const QString& text) {
    // Drops the value and keeps only success, which gives the readers of all enumerations the same
    // signature and lets them fit into Reader.
    return enumFromText<E>(text).has_value();
}

using Reader = std::function<bool(const QString&)>;

} // namespace

// Needed so that QTest::addColumn and QFETCH can carry a Reader. The macro specializes a Qt
// template and has to stand at global scope, hence after the anonymous namespace closes.
Q_DECLARE_METATYPE(Reader)

class TestEnumerations : public QObject {
    Q_OBJECT

private slots:
    // The actual lists are computed while the table is built; the test body only compares. Order
    // matters as well as content: swapping two cases fails the row even if both texts are still
    // right.
    void casesAndTextValuesInOrder_data() {
        QTest::addColumn<QStringList>("actual");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("TaskDomain") << texts<TaskDomain>() << QStringList{"work", "life", "unclassified"};
        QTest::newRow("TaskStatus") << texts<TaskStatus>()
                                    << QStringList{"pending", "completed", "cancelled"};
        QTest::newRow("TaskPriority") << texts<TaskPriority>() << QStringList{"low", "normal", "high"};
        QTest::newRow("TimePrecision")
            << texts<TimePrecision>() << QStringList{"exact", "date", "period", "none"};
        QTest::newRow("TimeRelation")
            << texts<TimeRelation>() << QStringList{"at", "on", "by", "within", "none"};
        QTest::newRow("TaskSource") << texts<TaskSource>()
                                    << QStringList{"mac_text", "mac_voice", "glasses_voice", "manual_edit",
                                                   "import"};
        QTest::newRow("ConfirmationState")
            << texts<ConfirmationState>() << QStringList{"draft", "confirmed", "needs_review"};
        QTest::newRow("StageStatus") << texts<StageStatus>() << QStringList{"active", "archived"};
        QTest::newRow("GoalStatus") << texts<GoalStatus>()
                                    << QStringList{"planned", "active", "achieved", "paused", "abandoned"};
        QTest::newRow("ProjectStatus")
            << texts<ProjectStatus>()
            << QStringList{"planned", "active", "blocked", "waiting", "completed", "archived"};
        QTest::newRow("ProjectHealth")
            << texts<ProjectHealth>() << QStringList{"on_track", "attention", "blocked", "unknown"};
        QTest::newRow("ProjectHealthSource") << texts<ProjectHealthSource>() << QStringList{"user", "system"};
        QTest::newRow("ContextRecordType")
            << texts<ContextRecordType>()
            << QStringList{"note", "idea", "reference", "decision", "project_update", "waiting"};
        QTest::newRow("ContextRecordSource")
            << texts<ContextRecordSource>() << QStringList{"capture", "manual", "focus", "review"};
        QTest::newRow("FocusSessionStatus")
            << texts<FocusSessionStatus>() << QStringList{"active", "completed", "cancelled"};
        QTest::newRow("ReviewScope") << texts<ReviewScope>() << QStringList{"daily", "weekly", "cycle"};
        QTest::newRow("ReviewStatus") << texts<ReviewStatus>() << QStringList{"draft", "confirmed"};
        // Object types and relation types use snake_case for names of several words, such as
        // "focus_session" and "derived_from".
        QTest::newRow("AmbrelObjectType")
            << texts<AmbrelObjectType>()
            << QStringList{"cycle",          "goal",          "project", "task",
                           "context_record", "focus_session", "review",  "capture"};
        QTest::newRow("RelationType")
            << texts<RelationType>()
            << QStringList{"belongs_to", "supports", "blocks", "references", "derived_from", "supersedes"};
    }
    void casesAndTextValuesInOrder() {
        QFETCH(QStringList, actual);
        QFETCH(QStringList, expected);
        QCOMPARE(actual, expected);
    }

    void onlyExactTextValuesRead_data() {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        // Assigning the template instances to Reader gives them one common type, so rows for
        // different enumerations can share a column.
        const Reader domain = reads<TaskDomain>;
        const Reader health = reads<ProjectHealth>;
        const Reader confirmation = reads<ConfirmationState>;
        QTest::newRow("work") << domain << "work" << true;
        // Matching is case-sensitive and does no trimming: "Work" and "work " are refused although
        // "work" reads.
        QTest::newRow("Work") << domain << "Work" << false;
        QTest::newRow("work with trailing blank") << domain << "work " << false;
        QTest::newRow("empty") << domain << "" << false;
        QTest::newRow("on_track") << health << "on_track" << true;
        // The C++ name of a case is not an accepted spelling; only its text value "on_track" is.
        QTest::newRow("case name onTrack") << health << "onTrack" << false;
        QTest::newRow("ON_TRACK") << health << "ON_TRACK" << false;
        QTest::newRow("leading blank") << health << " on_track" << false;
        QTest::newRow("case name needsReview") << confirmation << "needsReview" << false;
        // Unicode compatibility folding would turn these letters into plain "work", so this row
        // fails if a reader starts to normalize its input that way.
        QTest::newRow("full-width letters") << domain << "ｗｏｒｋ" << false;
    }
    void onlyExactTextValuesRead() {
        QFETCH(Reader, reader);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(reader(text), expected);
    }

    void sharedTextsReadPerEnumeration() {
        QCOMPARE(enumFromText<GoalStatus>(u"active"), GoalStatus::active);
        // The same text stands at different positions: "active" follows "planned" in GoalStatus,
        // giving 1, but comes first in FocusSessionStatus, giving 0. The template argument alone
        // decides which one is meant.
        QCOMPARE(int(*enumFromText<GoalStatus>(u"active")), 1);
        QCOMPARE(int(*enumFromText<FocusSessionStatus>(u"active")), 0);
        QCOMPARE(enumFromText<ReviewScope>(u"cycle"), ReviewScope::cycle);
        QCOMPARE(enumFromText<AmbrelObjectType>(u"cycle"), AmbrelObjectType::cycle);
        // Here the text equals the case name, while "glasses_voice" on the next line belongs to
        // glassesVoice.
        QCOMPARE(enumFromText<TaskSource>(u"import"), TaskSource::import);
        QCOMPARE(enumFromText<TaskSource>(u"glasses_voice"), TaskSource::glassesVoice);
    }

    void hashableConsistentlyWithEquality() {
        const QSet<ProjectHealth> set{ProjectHealth::onTrack, ProjectHealth::onTrack, ProjectHealth::blocked};
        QCOMPARE(set.size(), 2);
        QVERIFY(set.contains(ProjectHealth::onTrack));
        QVERIFY(!set.contains(ProjectHealth::unknown));
        // Equal values with an equal seed must hash alike. Nothing is asserted about different
        // values, since those may collide.
        QCOMPARE(qHash(RelationType::derivedFrom, size_t(7)), qHash(RelationType::derivedFrom, size_t(7)));
    }
};

QTEST_GUILESS_MAIN(TestEnumerations)
#include "tst_Enumerations.moc"
