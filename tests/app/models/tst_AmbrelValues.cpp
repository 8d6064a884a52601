/*
 * Checks small value types without a window: how a launch mode is read from arguments, how
 * sections map to raw values, symbols and titles, when selections are equal, which objects get an
 * identity of their own, and which pairing codes are well formed. Slots with a _data partner run
 * once per row, and most of those rows probe near misses that must be refused. The language
 * preference is the one piece of state the tests share; it is global, so it is put back after each
 * run.
 */
#include "language/Localization.h"
#include "models/AmbrelAdvice.h"
#include "models/AmbrelEntitySelection.h"
#include "models/AmbrelLaunchMode.h"
#include "models/AmbrelSection.h"
#include "models/PairingCodeSession.h"
#include "models/ProjectPresentation.h"

#include <QSet>
#include <QtTest>

class tst_AmbrelValues : public QObject {
    Q_OBJECT

private slots:
    // sections() switches to English. QtTest calls this after every test function and row, also
    // after a failed one, so the titles expected in Chinese don't depend on which test ran before.
    void cleanup() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    void launchModeFromArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        const QString app = QStringLiteral("/usr/bin/ambrel");
        QTest::newRow("no arguments") << QStringList{app} << int(AmbrelLaunchMode::live);
        QTest::newRow("home") << QStringList{app, "--synthetic-home"} << int(AmbrelLaunchMode::syntheticHome);
        QTest::newRow("empty") << QStringList{app, "--synthetic-empty"} << int(AmbrelLaunchMode::syntheticEmpty);
        // With both flags given, home wins in either order, so the result can't come from taking
        // the first or the last match.
        QTest::newRow("both, home first")
            << QStringList{app, "--synthetic-home", "--synthetic-empty"} << int(AmbrelLaunchMode::syntheticHome);
        QTest::newRow("both, empty first")
            << QStringList{app, "--synthetic-empty", "--synthetic-home"} << int(AmbrelLaunchMode::syntheticHome);
        // A flag counts only as a whole argument: neither a prefix nor a value after "=" is
        // accepted, and the mode falls back to live.
        QTest::newRow("flag inside a longer argument")
            << QStringList{app, "x--synthetic-home", "--synthetic-home=1"} << int(AmbrelLaunchMode::live);
        QTest::newRow("other case") << QStringList{app, "--Synthetic-Home"} << int(AmbrelLaunchMode::live);
        QTest::newRow("one hyphen") << QStringList{app, "-synthetic-home"} << int(AmbrelLaunchMode::live);
        QTest::newRow("reminder flag alone") << QStringList{app, "--reminder-qa"} << int(AmbrelLaunchMode::live);
        // The first argument is examined like the others, though it usually holds the program's
        // path.
        QTest::newRow("flag as program path") << QStringList{"--synthetic-empty"} << int(AmbrelLaunchMode::syntheticEmpty);
    }

    void launchModeFromArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        // Compared as plain numbers, as the mode column is declared int.
        QCOMPARE(int(AmbrelLaunchMode::fromArguments(arguments).value()), mode);
    }

    void launchModeQueries() {
        for (AmbrelLaunchMode mode : {AmbrelLaunchMode::live, AmbrelLaunchMode::syntheticHome,
                                      AmbrelLaunchMode::syntheticEmpty}) {
            // Only live may run Codex locally; the two synthetic modes must both refuse it.
            QCOMPARE(mode.isSynthetic(), mode != AmbrelLaunchMode::live);
            QCOMPARE(mode.allowsLocalCodexExecution(), !mode.isSynthetic());
        }
        // live is listed twice, so a size of 3 shows that equal modes also hash alike and collapse
        // into one entry.
        QSet<AmbrelLaunchMode> modes{AmbrelLaunchMode::live, AmbrelLaunchMode::syntheticHome,
                                     AmbrelLaunchMode::syntheticEmpty, AmbrelLaunchMode::live};
        QCOMPARE(modes.size(), 3);
    }

    void sections() {
        const QList<AmbrelSection> all = AmbrelSection::allCases();
        // Comes before the loop because a failed QCOMPARE leaves the function: the loop indexes
        // raw and symbols by position, and each holds 13 entries in the order of allCases().
        QCOMPARE(all.size(), 13);
        const QStringList raw{"ambrel", "inbox", "projects", "goals", "today", "nextSevenDays", "allTasks",
                              "unscheduled", "completed", "cancelled", "trash", "records", "review"};
        // Symbols needn't be unique: "calendar" stands for both nextSevenDays and unscheduled. Raw
        // values must be, as fromRawValue() has to lead back to the same section.
        const QStringList symbols{"house", "tray", "folder", "scope", "sun.max", "calendar", "checklist",
                                  "calendar", "checkmark.circle", "xmark.circle", "trash", "doc.text", "chart.bar"};
        for (qsizetype i = 0; i < all.size(); ++i) {
            QCOMPARE(all[i].rawValue(), raw[i]);
            QCOMPARE(all[i].id(), raw[i]);
            QCOMPARE(all[i].systemImage(), symbols[i]);
            QCOMPARE(AmbrelSection::fromRawValue(raw[i]), std::optional<AmbrelSection>(all[i]));
            // Every title has an English entry, picked up on the next read.
            QVERIFY(AmbrelLocalization::englishTranslation(all[i].titleKey()).has_value());
        }
        // Read while Chinese is still the preference; the next line changes it for the two titles
        // after it.
        QCOMPARE(AmbrelSection(AmbrelSection::review).title(), QStringLiteral("今日总结"));
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(AmbrelSection(AmbrelSection::ambrel).title(), QStringLiteral("Overview"));
        QCOMPARE(AmbrelSection(AmbrelSection::inbox).title(), QStringLiteral("Inbox"));
    }

    void sectionRawValueIsExact_data() {
        QTest::addColumn<QString>("text");
        // Each row is close to a real raw value or blank, and none may be trimmed, case-folded or
        // converted into a match.
        QTest::newRow("capitalised") << QStringLiteral("NextSevenDays");
        QTest::newRow("snake case") << QStringLiteral("next_seven_days");
        QTest::newRow("empty") << QString();
        QTest::newRow("leading blank") << QStringLiteral(" today");
    }

    void sectionRawValueIsExact() {
        QFETCH(QString, text);
        QVERIFY(!AmbrelSection::fromRawValue(text));
    }

    void selectionEquality() {
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        QCOMPARE(AmbrelEntitySelection::project(a), AmbrelEntitySelection::project(a));
        QVERIFY(AmbrelEntitySelection::project(a) != AmbrelEntitySelection::project(b));
        // The same id under another kind is a different selection, so comparing ids alone would
        // not be enough.
        QVERIFY(AmbrelEntitySelection::project(a) != AmbrelEntitySelection::task(a));
    }

    void valuesDrawTheirOwnIdentity() {
        const AdviceEvidence e1(QStringLiteral("l"), QStringLiteral("d"));
        const AdviceEvidence e2(QStringLiteral("l"), QStringLiteral("d"));
        // Equal contents still give different ids, so an id can't be derived from the texts. The
        // two advices below even share the same evidence object.
        QVERIFY(e1.id != e2.id);
        const AmbrelAdvice a1(QStringLiteral("t"), QStringLiteral("r"), {e1});
        const AmbrelAdvice a2(QStringLiteral("t"), QStringLiteral("r"), {e1});
        QVERIFY(a1.id != a2.id);

        AmbrelProject project;
        const ProjectPresentation presentation{project, std::nullopt, std::nullopt};
        // Unlike advice and evidence, a presentation draws no id of its own but passes on its
        // project's.
        QCOMPARE(presentation.id(), project.id);
        QVERIFY(!presentation.nextAction && !presentation.latestUpdate);
    }

    void pairingCode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("valid");
        // Valid codes run from 1000 to 9999, written in exactly four ASCII digits. "0999" has the
        // length but falls below the range.
        QTest::newRow("lower bound") << QStringLiteral("1000") << true;
        QTest::newRow("upper bound") << QStringLiteral("9999") << true;
        QTest::newRow("leading zero") << QStringLiteral("0999") << false;
        QTest::newRow("three digits") << QStringLiteral("123") << false;
        QTest::newRow("five digits") << QStringLiteral("12345") << false;
        QTest::newRow("letter") << QStringLiteral("12a4") << false;
        QTest::newRow("blank") << QStringLiteral("12 4") << false;
        QTest::newRow("sign") << QStringLiteral("+123") << false;
        // Unicode classes these as decimal digits too, so a check built on QChar::isDigit() would
        // let them through.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("١٢٣٤") << false;
        QTest::newRow("full-width digits") << QStringLiteral("１２３４") << false;
        QTest::newRow("digit with a combining mark") << QStringLiteral("1\u0308234") << false;
    }

    void pairingCode() {
        QFETCH(QString, code);
        QFETCH(bool, valid);
        // The expiry plays no part.
        const PairingCodeSession session{code, QDateTime::currentDateTimeUtc().addDays(-1), QStringLiteral("Mac")};
        QCOMPARE(session.hasValidFourDigitFormat(), valid);
    }
};

// Runs with a QCoreApplication, so a test that needs a widget or a screen can't be added here as
// it stands.
QTEST_GUILESS_MAIN(tst_AmbrelValues)
#include "tst_AmbrelValues.moc"
