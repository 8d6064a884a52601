// The project draft: validity at the length limits and the payload it hands the store.
#include "views/editors/ProjectEditDraft.h"

#include <QtTest>

namespace {

// Appends the piece whole each time, so a piece of several code units such as thumbsUpMedium is
// never split. A count of zero or less gives an empty string.
QString repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

const QString thumbsUpMedium = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // one character, four code units

} // namespace

class ProjectEditDraftTest : public QObject {
    Q_OBJECT

private slots:
    // Each row is a title, an outcome and the expected verdict. The rows fix two rules: a text
    // that is only whitespace counts as empty, and the limits of 120 and 1000 apply after
    // trimming.
    void validity_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("valid");
        const QString outcome = QStringLiteral("Ship it");
        QTest::newRow("both filled") << QStringLiteral("A") << outcome << true;
        QTest::newRow("empty title") << QString() << outcome << false;
        QTest::newRow("empty outcome") << QStringLiteral("A") << QString() << false;
        QTest::newRow("blank title") << QStringLiteral(" \t\n\r ") << outcome << false;
        QTest::newRow("ideographic space title") << QStringLiteral("\u3000\u3000") << outcome << false;
        QTest::newRow("blank outcome") << QStringLiteral("A") << QStringLiteral("\n \t") << false;
        // Two spaces, 120 letters, a space and a newline are 124 characters as typed; trimming
        // leaves exactly 120, the longest title that passes.
        QTest::newRow("120 padded") << QStringLiteral("  ") + repeated(QStringLiteral("x"), 120) + QStringLiteral(" \n")
                                    << outcome << true;
        QTest::newRow("121 after trimming") << QStringLiteral(" ") + repeated(QStringLiteral("x"), 121) << outcome
                                            << false;
        // 118 + 3 = 121 characters as typed, yet 118 once trimmed, so the draft is valid.
        QTest::newRow("118 and three spaces") << repeated(QStringLiteral("x"), 118) + QStringLiteral("   ") << outcome
                                              << true;
        // 120 of these are 480 UTF-16 code units. The row passes only if the limit counts
        // characters as a reader sees them, not QString::size(); the next row adds one more and
        // fails.
        QTest::newRow("120 emoji with skin tone") << repeated(thumbsUpMedium, 120) << outcome << true;
        QTest::newRow("121 emoji with skin tone") << repeated(thumbsUpMedium, 121) << outcome << false;
        QTest::newRow("outcome 1000") << QStringLiteral("A") << repeated(QStringLiteral("y"), 1000) << true;
        // The ideographic space U+3000 must be trimmed too: 1002 characters as typed come down to
        // 1000.
        QTest::newRow("outcome 1000 padded with ideographic space")
            << QStringLiteral("A") << QStringLiteral("\u3000") + repeated(QStringLiteral("y"), 1000) + QStringLiteral("\u3000")
            << true;
        QTest::newRow("outcome 1001") << QStringLiteral("A") << repeated(QStringLiteral("y"), 1001) << false;
    }
    void validity() {
        QFETCH(QString, title);
        QFETCH(QString, outcome);
        QFETCH(bool, valid);
        ProjectEditDraft draft = ProjectEditDraft::newProject();
        draft.title = title;
        draft.outcome = outcome;
        QCOMPARE(draft.isValid(), valid);
    }

    void newProjectStartsBlankAndActive() {
        const ProjectEditDraft& draft = ProjectEditDraft::newProject();
        QVERIFY(draft.title.isEmpty());
        QVERIFY(draft.outcome.isEmpty());
        QCOMPARE(draft.goalID, std::nullopt);
        QCOMPARE(draft.nextActionTaskID, std::nullopt);
        QCOMPARE(draft.status, ProjectStatus::active);
        QCOMPARE(draft.health, ProjectHealth::unknown);
        // A blank start is not valid by itself, because both texts still have to be filled in.
        QVERIFY(!draft.isValid());
        // Readers get copies: changing one leaves the shared start untouched.
        ProjectEditDraft copy = ProjectEditDraft::newProject();
        copy.title = QStringLiteral("changed");
        QVERIFY(ProjectEditDraft::newProject().title.isEmpty());
    }

    void payloadTrimsTextsAndCarriesTheRest() {
        AmbrelProject project;
        project.title = QStringLiteral("\u3000 Launch\t");
        // Only the outer whitespace may go. The empty line between the two paragraphs has to
        // survive into the payload.
        project.outcome = QStringLiteral("\n\nFirst paragraph.\n\nSecond paragraph.\n");
        project.goalID = QUuid::createUuid();
        project.status = ProjectStatus::waiting;
        project.health = ProjectHealth::attention;
        project.nextActionTaskID = QUuid::createUuid();
        project.version = 7;

        ProjectEditDraft draft(project);
        // The draft holds the title untrimmed, just as the project had it; the trimming shows
        // first in what payload() returns.
        QCOMPARE(draft.title, project.title);
        const ProjectMutationPayload payload = draft.payload();
        QCOMPARE(payload.title, QStringLiteral("Launch"));
        QCOMPARE(payload.outcome, QStringLiteral("First paragraph.\n\nSecond paragraph."));
        QCOMPARE(payload.goalID, project.goalID);
        QCOMPARE(payload.status, ProjectStatus::waiting);
        QCOMPARE(payload.health, ProjectHealth::attention);
        QCOMPARE(payload.nextActionTaskID, project.nextActionTaskID);

        // Emptying the optionals after a payload was already taken shows that payload() reads the
        // draft's current fields on each call.
        draft.nextActionTaskID.reset();
        draft.goalID.reset();
        QCOMPARE(draft.payload().nextActionTaskID, std::nullopt);
        QCOMPARE(draft.payload().goalID, std::nullopt);
    }

    void destructiveActionTexts() {
        // The texts are matched exactly: "Archive" with a capital and the empty text give no
        // action. The enumerator remove goes by the text "delete", since delete is a reserved word
        // in C++.
        QCOMPARE(enumFromText<ProjectDestructiveAction>(u"archive"), ProjectDestructiveAction::archive);
        QCOMPARE(enumFromText<ProjectDestructiveAction>(u"delete"), ProjectDestructiveAction::remove);
        QCOMPARE(enumFromText<ProjectDestructiveAction>(u"Archive"), std::nullopt);
        QCOMPARE(enumFromText<ProjectDestructiveAction>(u""), std::nullopt);
        QCOMPARE(textValue(ProjectDestructiveAction::remove), QStringLiteral("delete"));
    }
};

// Runs without a GUI application, which is enough here because no widget is created.
QTEST_GUILESS_MAIN(ProjectEditDraftTest)
#include "tst_ProjectEditDraft.moc"
