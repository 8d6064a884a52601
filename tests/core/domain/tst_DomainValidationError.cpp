/*
 * Pins what identifies a validation error: the position of each code, equality and hashing by that
 * code alone, and the text built from it. One test provokes the same code from two kinds of record
 * to show that the error says nothing about where it came from. The tests share no state and can
 * run in any order.
 */
#include "DomainTestSupport.h"
#include "domain/AmbrelGoal.h"
#include "domain/AmbrelProject.h"

#include <QSet>

using namespace DomainTest;

class TestDomainValidationError : public QObject {
    Q_OBJECT

private slots:
    // The ordinals are error codes that outlive a release: pin every one.
    void ordinalsFollowTheCaseOrder() {
        using E = DomainValidationError;
        // The index in this list is the expected ordinal, so a code put in the middle of the
        // enumeration shifts the later ones and fails the loop below.
        const QList<E::Code> codes = {
            E::invalidStageName,
            E::invalidStageRange,
            E::invalidTaskTitle,
            E::invalidConfidence,
            E::invalidVersion,
            E::timeRelationMismatch,
            E::dueAtRequired,
            E::dueOnRequired,
            E::timeLabelRequired,
            E::forbiddenTimeField,
            E::impreciseReminder,
            E::invalidGoalTitle,
            E::invalidProjectTitle,
            E::invalidOutcome,
            E::invalidSuccessCriteria,
            E::invalidContextTitle,
            E::contextBodyTooLong,
            E::contextReasonTooLong,
            E::captureReferenceRequired,
            E::captureReferenceForbidden,
            E::waitingForRequired,
            E::waitingFieldsForbidden,
            E::invalidResolvedAt,
            E::focusTargetRequired,
            E::invalidFocusDuration,
            E::focusEndStateMismatch,
            E::invalidReviewPeriod,
            E::reviewCycleRequired,
            E::reviewConfirmationMismatch,
            E::selfRelation,
        };
        // The loop alone would not notice a case appended to the enumeration but left out of the
        // list; the count does.
        QCOMPARE(codes.size(), E::caseCount);
        for (int i = 0; i < codes.size(); ++i)
            QCOMPARE(E(codes[i]).ordinal(), i);
        // Written as plain numbers so that reordering the list together with the enumeration still
        // fails if the first or last code moves.
        QCOMPARE(E(E::invalidStageName).ordinal(), 0);
        QCOMPARE(E(E::selfRelation).ordinal(), 29);
    }

    void equalityAndHashFollowTheCase() {
        using E = DomainValidationError;
        QVERIFY(E(E::invalidVersion) == E(E::invalidVersion));
        QVERIFY(!(E(E::invalidVersion) == E(E::invalidOutcome)));
        QCOMPARE(qHash(E(E::dueOnRequired)), qHash(E(E::dueOnRequired)));
        // Three insertions of two distinct codes leave two elements, which needs qHash and == to
        // agree.
        const QSet<E> set{E(E::selfRelation), E(E::selfRelation), E(E::invalidStageName)};
        QCOMPARE(set.size(), 2);
    }

    void sharedCaseDoesNotTellTheRecord() {
        const QDateTime t = at("2026-05-01T00:00:00Z");
        // Goal and project both have a title but an empty text after it, so both are expected to
        // stop at the outcome rule.
        const AmbrelGoal goal(uuid(1), uuid(2), QStringLiteral("目标"), QString(), t, t);
        const AmbrelProject project(uuid(1), uuid(2), std::nullopt, QStringLiteral("项目"), QString(),
                                    std::nullopt, std::nullopt, t, t);
        // An optional stays empty when its validate() does not throw, and the QVERIFY below then
        // ends the test before anything is dereferenced.
        std::optional<DomainValidationError> fromGoal, fromProject;
        try {
            goal.validate();
        } catch (const DomainValidationError& e) {
            fromGoal = e;
        }
        try {
            project.validate();
        } catch (const DomainValidationError& e) {
            fromProject = e;
        }
        QVERIFY(fromGoal && fromProject);
        QVERIFY(*fromGoal == *fromProject);
        QCOMPARE(fromGoal->code(), DomainValidationError::invalidOutcome);
    }

    void describedByDomainAndCodeOnly() {
        const DomainValidationError e(DomainValidationError::focusTargetRequired);
        QCOMPARE(DomainValidationError::errorDomain(), QStringLiteral("AmbrelCore.DomainValidationError"));
        // The number is the ordinal: focusTargetRequired is the 24th code, hence 23.
        QVERIFY(e.description().contains(QStringLiteral("AmbrelCore.DomainValidationError error 23")));
        QCOMPARE(QString::fromUtf8(e.what()), e.description());
    }
};

QTEST_GUILESS_MAIN(TestDomainValidationError)
#include "tst_DomainValidationError.moc"
