#include "agent/AgentSyncFolderMonitor.h"
#include "domain/AmbrelTask.h"
#include "support/OutsideText.h"
#include "views/ShellPresenters.h"
#include "views/components/TextClamp.h"
#include "views/settings/SettingsPresenter.h"

#include <QApplication>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

AmbrelTask task(const QString& title) {
    AmbrelTask t;
    t.title = title;
    return t;
}

// Characters that would act on the text around them or on the surface
// that shows them.
bool holdsControls(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E))
            return true;
    }
    return false;
}

} // namespace

// Text from outside as the views show it: in the tray, in a row, in a
// notification and in the settings' list of bad files. Nothing in it may
// act on the surface (a tab makes a menu show a shortcut) or reorder the
// app's own words or the next entry; a huge text costs no more than a short one.
class tst_OutsideTextShown : public QObject {
    Q_OBJECT

private slots:
    void shownOnOneLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("right-to-left override") << u"pay invoice\u202Egpj.exe"_s << u"pay invoicegpj.exe"_s;
        QTest::newRow("left-to-right override") << u"\u202Dabc\u202C"_s << u"abc"_s;
        QTest::newRow("right-to-left isolate left open") << u"a\u2067b"_s << u"ab"_s;
        QTest::newRow("Hebrew, isolated") << u"שלום 12"_s << u"\u2068שלום 12\u2069"_s;
        QTest::newRow("Arabic digits, isolated") << u"١٢"_s << u"\u2068١٢\u2069"_s;
        QTest::newRow("zero-width space stays") << u"a\u200Bb"_s << u"a\u200Bb"_s;
        QTest::newRow("tab, no fake shortcut") << u"Pay\tCtrl+Q"_s << u"Pay Ctrl+Q"_s;
        QTest::newRow("newline") << u"first\nsecond"_s << u"first second"_s;
        QTest::newRow("escape sequence") << u"a\x1b[2Jb"_s << u"a [2Jb"_s;
        QTest::newRow("C1 control") << u"a\u0085b"_s << u"a b"_s;
        QTest::newRow("plain text unchanged") << u"写周报 & review"_s << u"写周报 & review"_s;
    }
    void shownOnOneLine() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // The tray menu.
        QCOMPARE(MenuBarPresenter::taskLines({task(text)}), QStringList{shown});
        // A notification's body.
        QCOMPARE(OutsideText::line(text, OutsideText::notificationCharacters), shown);
        // A row: one line wide enough for all of it.
        const QStringList row = TextClamp::lines(text, QApplication::font(), 4000, 1).lines;
        QCOMPARE(row.size(), 1);
        QVERIFY(!holdsControls(row.first()));
        // The settings' list of bad files: the name stays inside its line.
        AgentSyncFolderMonitor::UnreadFile file{text, AgentSyncFolderMonitor::UnreadFile::Problem::permissionDenied,
                                                std::nullopt};
        const QString line = SettingsPresenter::badReportLine(file);
        QVERIFY2(line.contains(shown), qPrintable(line));
        QVERIFY(!holdsControls(line));
    }

    // A row keeps the record's line breaks, each line on its own.
    void rowKeepsLineBreaks() {
        QCOMPARE(TextClamp::lines(u"first\n\u202Esecond"_s, QApplication::font(), 4000, 3).lines,
                 (QStringList{u"first"_s, u"second"_s}));
    }

    // Only what can be seen is kept: a 10 MiB title is cut long before it
    // is laid out, at a whole character.
    void hugeTextIsCut() {
        const QString huge = QString(5 * 1024 * 1024, u'x') + u"\U0001F600"_s;
        QVERIFY(OutsideText::line(huge).size() <= OutsideText::lineCharacters + 1);
        QCOMPARE(OutsideText::line(huge, 3), u"xxx…"_s);
        QCOMPARE(OutsideText::line(u"ab\U0001F600\U0001F600"_s, 3), u"ab\U0001F600…"_s);
        QVERIFY(OutsideText::line(huge, OutsideText::notificationCharacters).size() <= 301);
        QCOMPARE(MenuBarPresenter::taskLines({task(huge)}), QStringList{QString(27, u'x') + u"…"_s});
        const QStringList row = TextClamp::lines(huge, QApplication::font(), 300, 2).lines;
        QCOMPARE(row.size(), 2);
        QVERIFY(row.last().endsWith(u"…"_s));
    }

    // The log shows control and direction characters as escapes.
    void logEscapes() {
        QCOMPARE(OutsideText::forLog(u"a\nb\x1b[2J\u202Ec\\"_s), u"a\\nb\\x1B[2J\\u{202E}c\\\\"_s);
        QCOMPARE(OutsideText::forLog(QString(400, u'x')).size(), 301);
    }
};

QTEST_MAIN(tst_OutsideTextShown)
#include "tst_OutsideTextShown.moc"
