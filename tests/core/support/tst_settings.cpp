/*
 * Checks that typed reads of settings return a value only when the stored one fits the type, for
 * both the QSettings store and the in-memory one, and that the fixed clock moves only when told
 * to.
 */
#include "support/Clock.h"
#include "support/Settings.h"

#include <QtTest>

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void booleansReadBackAsBooleans() {
        // The pinned test environment gives QSettings a private folder.
        QSettingsStore stored;
        stored.setValue(QStringLiteral("flag"), false);
        stored.setValue(QStringLiteral("name"), QStringLiteral("en"));
        // A stored false must come back as a value, distinct from a missing key.
        QCOMPARE(stored.boolean(QStringLiteral("flag")), std::optional<bool>(false));
        QCOMPARE(stored.string(QStringLiteral("name")), std::optional<QString>(QStringLiteral("en")));
        QVERIFY(!stored.boolean(QStringLiteral("name")));
        stored.remove(QStringLiteral("flag"));
        QVERIFY(!stored.value(QStringLiteral("flag")));

        MemorySettings memory;
        memory.setValue(QStringLiteral("flag"), QStringLiteral("true"));
        QCOMPARE(memory.boolean(QStringLiteral("flag")), std::optional<bool>(true));
        // A list is no boolean, even if its single item would read as one.
        memory.setValue(QStringLiteral("flag"), QStringList{QStringLiteral("true")});
        QVERIFY(!memory.boolean(QStringLiteral("flag")));
        QVERIFY(!memory.integer(QStringLiteral("missing")));
    }

    void fixedClock() {
        const QDateTime t(QDate(2026, 12, 12), QTime(8, 0), Qt::UTC);
        FixedClock clock(t);
        QCOMPARE(clock.now(), t);
        clock.advance(1500);
        QCOMPARE(clock.now(), t.addMSecs(1500));
        // Real time varies, so only validity is checked.
        QVERIFY(Clock::system()->now().isValid());
    }
};

QTEST_APPLESS_MAIN(SettingsTest)
#include "tst_settings.moc"
