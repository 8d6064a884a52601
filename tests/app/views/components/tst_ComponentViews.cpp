// The shared small views as widgets: what they show, what they leave out,
// what a press runs, and that record texts stay plain text.
#include "language/Localization.h"
#include "views/components/AgentProgressBadge.h"
#include "views/components/AmbrelSectionHeader.h"
#include "views/components/CommitmentRow.h"
#include "views/components/EmptyAmbrelSection.h"
#include "views/components/LineClampedLabel.h"
#include "views/components/ProjectIdentityMark.h"
#include "views/components/RecurrenceBadge.h"
#include "views/components/TaskCompletionButton.h"
#include "views/components/TextClamp.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Holds two different tags, so a tool tip can be searched for "<b>" and for "<img" separately;
// either one surviving unescaped means a record's text would be read as rich text.
const QString markup = QStringLiteral("<b>x</b><img src=\"file:///etc/passwd\">");

// Sets the title alone and leaves the other fields at their defaults. The tests below rely on
// those defaults giving no time, no recurrence, no category and a not yet completed state.
AmbrelTask task(const QString& title) {
    AmbrelTask result;
    result.title = title;
    return result;
}

} // namespace

// Qt Test runs the private slots in declaration order, and a slot ending in _data feeds its rows
// to the slot of the same name.
class ComponentViewsTest : public QObject {
    Q_OBJECT

private slots:
    void headerCountAndAction() {
        int pressed = 0;
        // Zero is a real count and prints as "0"; the absence of a count is std::nullopt, which
        // the next header shows as an empty text.
        AmbrelSectionHeader full(QStringLiteral("项目"), 0, QStringLiteral("查看全部"), [&] { ++pressed; });
        QCOMPARE(full.countText(), QStringLiteral("0"));
        QVERIFY(full.actionButton());
        full.actionButton()->click();
        QCOMPARE(pressed, 1);
        QVERIFY(full.accessibleName().startsWith(QStringLiteral("项目 0 查看全部")));

        // The button needs both a title and a handler: here the handler is missing, and in
        // actionOnly the title is, and neither gets one.
        AmbrelSectionHeader titleOnly(QStringLiteral("项目"), std::nullopt, QStringLiteral("查看全部"));
        QCOMPARE(titleOnly.countText(), QString());
        QVERIFY(!titleOnly.actionButton());
        AmbrelSectionHeader actionOnly(QStringLiteral("项目"), 3, std::nullopt, [] {});
        QVERIFY(!actionOnly.actionButton());
        // An ampersand in the action title is shown, not taken as a shortcut marker.
        AmbrelSectionHeader ampersand(QStringLiteral("A"), std::nullopt, QStringLiteral("R&D"), [] {});
        QCOMPARE(ampersand.actionButton()->text(), QStringLiteral("R&&D"));
    }

    void markupStaysLiteral() {
        CommitmentRow row(task(markup), std::nullopt, {}, {});
        QCOMPARE(row.titleLabel()->text(), markup);
        // Qt guesses whether a tool tip is rich text, so the tip has to carry "&lt;" where the
        // title has "<". The label, in contrast, must return the raw string unchanged.
        QVERIFY(row.titleLabel()->toolTip().contains(QStringLiteral("&lt;img src=")));
        QVERIFY(!row.titleLabel()->toolTip().contains(QStringLiteral("<img")));

        AmbrelProject project;
        project.title = markup;
        ProjectIdentityMark mark(project);
        QCOMPARE(mark.titleLabel()->text(), markup);
        QVERIFY(!mark.toolTip().contains(QStringLiteral("<b>")));

        // The markup goes in twice, as the second and the sixth argument, and the tool tip must
        // contain no raw tag from either.
        AgentProgressRecord record(QStringLiteral("k"), markup, std::nullopt, AgentWorkStatus::failed, std::nullopt,
                                   markup, std::nullopt, QDateTime::currentDateTimeUtc(),
                                   QDateTime::currentDateTimeUtc());
        AgentProgressBadge badge(record);
        QVERIFY(badge.toolTip().contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
        QVERIFY(!badge.toolTip().contains(QStringLiteral("<img")));

        EmptyAmbrelSection empty(markup, markup, QStringLiteral("folder"));
        const auto labels = empty.findChildren<QLabel*>();
        // A QLabel starts with Qt::AutoText, which would render the markup as HTML, so each label
        // that has text must have been switched to plain text. Labels without text are let
        // through.
        for (QLabel* label : labels)
            QVERIFY(label->text().isEmpty() || label->textFormat() == Qt::PlainText);
        QCOMPARE(empty.detail(), markup);
    }

    void commitmentRowParts() {
        AmbrelTask plain = task(QStringLiteral("买菜"));
        int selected = 0;
        CommitmentRow row(plain, std::nullopt, {}, [&] { ++selected; });
        row.show();
        QVERIFY(!row.projectMark());
        QVERIFY(!row.timeLabel()->isVisibleTo(&row));
        QVERIFY(!row.recurrenceBadge()->isVisibleTo(&row));
        QCOMPARE(row.domainText(), QStringLiteral("未分类"));
        // The press lands on the child label rather than on the row, and must still run the row's
        // fourth argument exactly once.
        QTest::mouseClick(row.titleLabel(), Qt::LeftButton);
        QCOMPARE(selected, 1);

        // A timed task shows its time (a blank label does not stand for it),
        // with the day once that is not today; a project adds the mark.
        const QDateTime now(QDate(2026, 3, 10), QTime(2, 0), Qt::UTC);
        AmbrelTask timed = plain;
        // The start is 02:00 UTC plus 1800 seconds, so 02:30 UTC. The expected 上午10点半 is 10:30,
        // which makes the label's clock eight hours ahead of UTC.
        timed.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, now.addSecs(1800), std::nullopt, QString());
        timed.recurrenceRule = QStringLiteral("daily");
        AmbrelProject project;
        project.title = QStringLiteral("家");
        row.setTask(timed, project, now);
        QVERIFY(row.projectMark());
        // In a row the project mark carries no title label, so the project's name can be read only
        // from the tool tip. That tip is wrapped in <qt>, which forces rich text and is why names
        // inside it need escaping.
        QVERIFY(!row.projectMark()->titleLabel());
        QCOMPARE(row.projectMark()->toolTip(), QStringLiteral("<qt>所属项目：家</qt>"));
        QVERIFY(row.timeLabel()->isVisibleTo(&row));
        QCOMPARE(row.timeLabel()->text(), QStringLiteral("上午10点半"));
        // Seen from 9 March 2026, the same task falls on the next day, Tuesday the 10th, so the
        // weekday is put before the time.
        row.setTask(timed, project, now.addDays(-1));
        QCOMPARE(row.timeLabel()->text(), QStringLiteral("周二 上午10点半"));
        QCOMPARE(row.recurrenceBadge()->label(), QStringLiteral("每日"));
        // The same row is reused: setting a task without a project must take the mark away again,
        // not leave the previous one standing.
        row.setTask(plain, std::nullopt);
        QVERIFY(!row.projectMark());
    }

    void englishRow() {
        // The preference is shared by all views, not held per row, so it is set before the row is
        // built and put back to Chinese at the end for the tests that follow.
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        AmbrelTask item = task(QStringLiteral("写周报"));
        item.recurrenceRule = QStringLiteral("weekly");
        CommitmentRow row(item, std::nullopt, {}, {});
        QCOMPARE(row.domainText(), QStringLiteral("Unsorted"));
        // The interface words change with the language, and the rule "weekly" is read out as
        // "Scheduled", while the user's own title stays in Chinese in the two checks below.
        QCOMPARE(row.recurrenceBadge()->accessibleName(), QStringLiteral("Recurring todo, repeats Scheduled"));
        QCOMPARE(row.completionButton()->accessibleName(), QStringLiteral("Complete 写周报"));
        QCOMPARE(row.titleLabel()->text(), QStringLiteral("写周报"));
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
    }

    // The button runs its action and animates only the change its own press caused.
    void completionButtonMotion_data() {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("animated") << false;
        QTest::newRow("reduce motion") << true;
    }
    void completionButtonMotion() {
        QFETCH(bool, reduceMotion);
        AmbrelTask item = task(QStringLiteral("跑步"));
        // The action has to reach the button that is still being constructed with it, so it
        // captures this pointer by reference. The pointer is filled in before the first click, the
        // earliest moment the action can run.
        TaskCompletionButton* button = nullptr;
        int runs = 0;
        TaskCompletionButton owned(item, [&] {
            ++runs;
            // The store's reload reaches the button before the action returns.
            AmbrelTask done = item;
            done.status = TaskStatus::completed;
            button->setTask(done);
        });
        button = &owned;
        button->setReduceMotion(reduceMotion);
        QCOMPARE(button->symbol(), QStringLiteral("circle"));
        button->click();
        QCOMPARE(runs, 1);
        QCOMPARE(button->symbol(), QStringLiteral("checkmark.circle.fill"));
        // The setTask call made inside the action counts as the press's own change: it animates
        // for 200 ms, or switches at once with a duration of 0 when motion is reduced.
        QCOMPARE(button->isAnimating(), !reduceMotion);
        QCOMPARE(button->transitionDuration(), reduceMotion ? 0 : 200);
        // Runs the event loop until the animation has ended, so that the next check sees only what
        // the outside change does.
        QTRY_VERIFY(!button->isAnimating());
        // A change from elsewhere (another window, an agent) is applied at once.
        button->setTask(item);
        QVERIFY(!button->isAnimating());
        QCOMPARE(button->toolTip(), QStringLiteral("<qt>标记为完成</qt>"));
    }

    void clampCutsAtLineLimit() {
        const QFont font;
        // An unbroken run of letters offers no word boundary, so the clamp has to cut inside the
        // word to keep to 120 pixels and two lines.
        const QString longTitle = QString(400, QLatin1Char('w'));
        const auto cut = TextClamp::lines(longTitle, font, 120, 2);
        QCOMPARE(cut.lines.size(), 2);
        QVERIFY(cut.truncated);
        QVERIFY(cut.lines.last().endsWith(QStringLiteral("…")));
        const auto whole = TextClamp::lines(QStringLiteral("短"), font, 120, 2);
        QCOMPARE(whole.lines, QStringList{QStringLiteral("短")});
        QVERIFY(!whole.truncated);
        // A record's line break starts a new line and still counts towards the limit.
        const auto breaks = TextClamp::lines(QStringLiteral("a\nb\nc"), font, 120, 2);
        QCOMPARE(breaks.lines.first(), QStringLiteral("a"));
        QVERIFY(breaks.truncated);
    }
};

// The .moc include after it is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(ComponentViewsTest)
#include "tst_ComponentViews.moc"
