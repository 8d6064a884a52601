// The tables behind the shared small views: day formats, counts, check
// button, recurrence, project identity, health and agent progress.
#include "language/Localization.h"
#include "views/components/AmbrelDayFormat.h"
#include "views/components/ComponentPresenters.h"

#include <QTest>
#include <ctime>

// These types appear as data columns below, and QTest needs a meta type for each column type. The
// declarations sit at global scope, outside the anonymous namespace, because the macro specialises
// a Qt template.
Q_DECLARE_METATYPE(SystemColor)
Q_DECLARE_METATYPE(ProjectStatus)
Q_DECLARE_METATYPE(ProjectHealth)
Q_DECLARE_METATYPE(AgentWorkStatus)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The inputs end in "Z", so they parse as UTC whatever zone the machine uses. Malformed text would
// give an invalid QDateTime instead of an error, so a typo in a row shows up as a wrong day text.
QDateTime utc(const QString& text) { return QDateTime::fromString(text, Qt::ISODate).toUTC(); }

// Builds a record in which just the status, percent, summary and evidence vary. The fixed "codex"
// is what the expected tooltips start with, so changing it here breaks each tooltip row. The
// random UUID is harmless because no expectation contains it.
AgentProgressRecord progress(AgentWorkStatus status, std::optional<qint64> percent, std::optional<QString> summary,
                             std::optional<QString> evidence = std::nullopt) {
    return AgentProgressRecord(QStringLiteral("key"), QStringLiteral("codex"), QUuid::createUuid(), status, percent,
                               std::move(summary), std::move(evidence), utc("2026-01-05T08:00:00Z"),
                               utc("2026-01-05T08:00:01Z"));
}

} // namespace

class ComponentPresentersTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each row and also after a failed QCOMPARE, which returns early from the test
    // function. A test that switches to English therefore needs no reset of its own.
    void cleanup() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    // Each row formats one instant for an explicit zone and locale and expects both the long title
    // and the short day.
    void dayFormats_data() {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shortDay");
        // A plain literal streamed into a row arrives as a QString, so the zone is a QString
        // column and dayFormats() converts it to bytes for the call.
        QTest::newRow("en utc") << utc("2026-01-05T10:00:00Z") << "UTC" << "en_US" << "Monday, January 5"
                                << "Jan 5";
        QTest::newRow("zh utc") << utc("2026-01-05T10:00:00Z") << "UTC" << "zh_CN" << "1月5日星期一" << "1月5日";
        // The day is the given zone's: late evening UTC is already tomorrow in Shanghai...
        QTest::newRow("en shanghai next day") << utc("2026-01-05T20:00:00Z") << "Asia/Shanghai" << "en_US"
                                              << "Tuesday, January 6" << "Jan 6";
        // ...and early morning UTC is still yesterday on the American west coast.
        QTest::newRow("zh los angeles day before") << utc("2026-01-05T03:00:00Z") << "America/Los_Angeles"
                                                   << "zh_CN" << "1月4日星期日" << "1月4日";
        // The instant is half an hour before midnight UTC at the year's end, so a fallback to a
        // zone an hour or more ahead would show January 1 instead.
        QTest::newRow("unknown zone reads as utc") << utc("2026-12-31T23:30:00Z") << "Mars/Olympus" << "en_US"
                                                   << "Thursday, December 31" << "Dec 31";
    }
    void dayFormats() {
        QFETCH(QDateTime, date);
        QFETCH(QString, zone);
        QFETCH(QString, locale);
        QFETCH(QString, title);
        QFETCH(QString, shortDay);
        // Locale and zone are passed in, so this check depends neither on the app language nor on
        // the machine's zone. The test after it covers the wrappers that take neither.
        QCOMPARE(AmbrelDayFormat::format(date, AmbrelDayFormat::dayTitleSkeleton, locale, zone.toUtf8()), title);
        QCOMPARE(AmbrelDayFormat::format(date, AmbrelDayFormat::shortDaySkeleton, locale, zone.toUtf8()), shortDay);
    }

    // The machine zones lie behind, at and level with the Shanghai day that the test expects, and
    // the expected texts are the same for all three.
    void dayFormatsFollowLanguageAndTaskZone_data() {
        QTest::addColumn<QByteArray>("machineZone");
        QTest::newRow("utc") << QByteArray("UTC");
        QTest::newRow("los angeles") << QByteArray("America/Los_Angeles");
        QTest::newRow("shanghai") << QByteArray("Asia/Shanghai");
    }
    void dayFormatsFollowLanguageAndTaskZone() {
        // 20:00 UTC is already the next day in Shanghai, whatever the machine's zone.
        QFETCH(QByteArray, machineZone);
        // This instant is 12:00 on January 5 in Los Angeles but 04:00 on January 6 in Shanghai.
        // Reading the machine's zone by mistake would therefore show January 5 in the first two
        // rows.
        const QDateTime lateEvening = utc("2026-01-05T20:00:00Z");
        const QByteArray savedZone = qgetenv("TZ");
        qputenv("TZ", machineZone);
        // The C library keeps its zone data from the last read of TZ, so it has to be told to read
        // the changed variable before any formatting happens.
        tzset();
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(ambrelShortDay(lateEvening), QStringLiteral("Jan 6"));
        QCOMPARE(ambrelDayTitle(lateEvening), QStringLiteral("Tuesday, January 6"));
        // The same instant is formatted again after the switch, which shows that the wrappers pick
        // up the language at the time of the call.
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
        QCOMPARE(ambrelShortDay(lateEvening), QStringLiteral("1月6日"));
        // An invalid date gives an empty string, so a caller can pass a missing date without
        // checking it first.
        QCOMPARE(ambrelShortDay(QDateTime()), QString());
        qputenv("TZ", savedZone);
        tzset();
    }

    // A day of another year carries its year: a record from 2016 is not read as this spring's.
    void shortDayCarriesAnotherYear() {
        // The reference time is passed in, so this outcome does not change with the calendar. The
        // two March days differ just in their year: 2026 matches the reference and is left out,
        // 2016 does not and is shown.
        const QDateTime now = utc("2026-06-01T08:00:00Z");
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
        QCOMPARE(ambrelShortDay(utc("2026-03-12T08:00:00Z"), now), QStringLiteral("3月12日"));
        QCOMPARE(ambrelShortDay(utc("2016-03-12T08:00:00Z"), now), QStringLiteral("2016年3月12日"));
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(ambrelShortDay(utc("2016-03-12T08:00:00Z"), now), QStringLiteral("Mar 12, 2016"));
    }

    // Rows cover what happens at the joints between parts. In the first one the empty middle part
    // is dropped, so two parts are joined by one separator and not by two.
    void spokenParts_data() {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("joined") << QStringList{"交报告", "", "尚未完成"} << "交报告，尚未完成";
        // A part that ends a sentence gives way to the separator: no «。，».
        QTest::newRow("sentence end") << QStringList{"周会", "定下了方案。", "决定 3月12日"} << "周会，定下了方案，决定 3月12日";
        // The full stop is removed just where a separator follows. Here "定下了方案。" comes last and
        // keeps it.
        QTest::newRow("last part kept whole") << QStringList{"周会", "定下了方案。"} << "周会，定下了方案。";
    }
    void spokenParts() {
        QFETCH(QStringList, parts);
        QFETCH(QString, spoken);
        // The leading :: is needed: inside the class, the test slot of the same name hides the
        // free function.
        QCOMPARE(::spokenParts(parts), spoken);
    }

    // The locale is a column because the grouping sign depends on it: 1234 gets a comma in en_US,
    // while de_DE groups with dots.
    void countText_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "en_US" << "0";
        QTest::newRow("grouped en") << qint64(1234) << "en_US" << "1,234";
        QTest::newRow("grouped de") << qint64(1234567) << "de_DE" << "1.234.567";
        // 999 is the largest count without a grouping sign in en_US, so it guards the lower edge
        // of grouping.
        QTest::newRow("three digits") << qint64(999) << "en_US" << "999";
    }
    void countText() {
        QFETCH(qint64, count);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(SectionHeaderPresenter::countText(count, QLocale(locale)), text);
    }

    // A header action needs a title as well as a callback. A title with an empty callback would be
    // a button that does nothing, and a callback without a title would have no text to show, so
    // both cases are refused.
    void headerActionNeedsBoth() {
        QVERIFY(SectionHeaderPresenter::showsAction(QStringLiteral("查看全部"), [] {}));
        QVERIFY(!SectionHeaderPresenter::showsAction(QStringLiteral("查看全部"), {}));
        QVERIFY(!SectionHeaderPresenter::showsAction(std::nullopt, [] {}));
    }

    void completionLook() {
        AmbrelTask task;
        task.title = QStringLiteral("写周报");
        // A cancelled task looks the same as a pending one: an open circle that offers completion.
        // Code that treats cancelled as finished would fail in the second pass of this loop.
        for (const TaskStatus status : {TaskStatus::pending, TaskStatus::cancelled}) {
            task.status = status;
            const auto look = TaskCompletionPresenter::look(task);
            QCOMPARE(look.symbol, QStringLiteral("circle"));
            QCOMPARE(look.color, SystemColor::secondary);
            QCOMPARE(look.help, QStringLiteral("标记为完成"));
            QCOMPARE(look.accessibilityLabel, QStringLiteral("完成写周报"));
        }
        // Once the task is completed, the help and the spoken label describe the reverse action,
        // because they tell what the button will do and not the state the task is in.
        task.status = TaskStatus::completed;
        auto look = TaskCompletionPresenter::look(task);
        QCOMPARE(look.symbol, QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(look.color, SystemColor::green);
        QCOMPARE(look.help, QStringLiteral("撤销完成"));
        QCOMPARE(look.accessibilityLabel, QStringLiteral("撤销完成写周报"));
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        // The look holds finished text, so it has to be requested again after a language change.
        // The task title stays as the user typed it; English puts a space before it, Chinese does
        // not.
        look = TaskCompletionPresenter::look(task);
        QCOMPARE(look.help, QStringLiteral("Reopen"));
        QCOMPARE(look.accessibilityLabel, QStringLiteral("Reopen 写周报"));
    }

    // The rule is optional, and no rule differs from an empty rule: the first gives no badge label
    // at all, the second still counts as recurring.
    void recurrence_data() {
        QTest::addColumn<std::optional<QString>>("rule");
        QTest::addColumn<bool>("english");
        QTest::addColumn<std::optional<QString>>("label");
        QTest::addColumn<QString>("help");
        // The empty help here is just a placeholder, since recurrence() skips the help check when
        // no label is expected.
        QTest::newRow("none") << std::optional<QString>() << false << std::optional<QString>() << QString();
        QTest::newRow("daily") << std::optional<QString>(QStringLiteral("daily")) << false
                               << std::optional<QString>(QStringLiteral("每日")) << "周期待办：每日重复";
        // Rules compare exactly, so "Daily" is not recognised as "daily" and gets the general
        // label.
        QTest::newRow("case differs") << std::optional<QString>(QStringLiteral("Daily")) << false
                                      << std::optional<QString>(QStringLiteral("定期")) << "周期待办：定期重复";
        // The optional holds a value, though the string in it is empty. The task therefore gets
        // the general label and not none.
        QTest::newRow("empty rule") << std::optional<QString>(QString()) << false
                                    << std::optional<QString>(QStringLiteral("定期")) << "周期待办：定期重复";
        QTest::newRow("english daily") << std::optional<QString>(QStringLiteral("daily")) << true
                                       << std::optional<QString>(QStringLiteral("Daily"))
                                       << "Recurring todo: repeats Daily";
        // A rule that is not recognised is not shown in its raw form: "FREQ=WEEKLY" becomes
        // "Scheduled" in both the label and the help.
        QTest::newRow("english other") << std::optional<QString>(QStringLiteral("FREQ=WEEKLY")) << true
                                       << std::optional<QString>(QStringLiteral("Scheduled"))
                                       << "Recurring todo: repeats Scheduled";
    }
    void recurrence() {
        QFETCH(std::optional<QString>, rule);
        QFETCH(bool, english);
        QFETCH(std::optional<QString>, label);
        QFETCH(QString, help);
        AmbrelLocalization::setPreference(english ? AppLanguage::english : AppLanguage::chinese, false);
        AmbrelTask task;
        task.recurrenceRule = rule;
        QCOMPARE(RecurrenceBadgePresenter::label(task), label);
        // The help is built from the label and not from the task, so it can be asked for just when
        // a label exists. Without this guard the row with no rule would dereference an empty
        // optional.
        if (label)
            QCOMPARE(RecurrenceBadgePresenter::help(*label), help);
    }

    // Unclassified is a domain with its own text in both languages, not an empty label.
    void domainLabels() {
        QCOMPARE(TaskDomainText::label(TaskDomain::work), QStringLiteral("工作"));
        QCOMPARE(TaskDomainText::label(TaskDomain::unclassified), QStringLiteral("未分类"));
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(TaskDomainText::label(TaskDomain::life), QStringLiteral("Life"));
        QCOMPARE(TaskDomainText::label(TaskDomain::unclassified), QStringLiteral("Unsorted"));
    }

    // Pins the hash to 64-bit FNV-1a. Empty input returns the starting value untouched, and "a"
    // already tells FNV-1a from FNV-1, which multiplies before the XOR. Any change to this
    // function would give existing projects other colors and symbols.
    void fnvHash() {
        QCOMPARE(ProjectVisualIdentity::fnv1a64({}), 0xcbf29ce484222325ULL);
        QCOMPARE(ProjectVisualIdentity::fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
        QCOMPARE(ProjectVisualIdentity::fnv1a64("foobar"), 0x85944171f73967e8ULL);
    }

    // The byte count shows how the hashed text is built: 36 characters of identifier without
    // braces, directly followed by the title. "Garden plan" adds 11 and gives 47, so there is no
    // room for a separator.
    void projectIdentity_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<quint64>("hash");
        QTest::addColumn<SystemColor>("color");
        QTest::addColumn<QString>("symbol");
        const QString id = QStringLiteral("0F3A2B1C-4D5E-4F60-8A7B-9C0D1E2F3A4B");
        // The low three bits pick the look: this hash ends in hex 1, so the index is 1, which
        // stands for purple and the briefcase.
        QTest::newRow("latin title") << id << "Garden plan" << 47 << quint64(0x54e9a3361b8a6321ULL)
                                     << SystemColor::purple << "briefcase.fill";
        // Chinese characters are three UTF-8 bytes each.
        QTest::newRow("chinese title") << id << "整理书房" << 48 << quint64(0x6fc6300a4d9b35c3ULL) << SystemColor::teal
                                       << "camera.fill";
        // An empty title leaves just the 36 identifier bytes. This hash ends in hex b, and 11 % 8
        // is 3, the same index as the Chinese title's hash ending in 3, so two different projects
        // can share a look.
        QTest::newRow("empty title") << id << "" << 36 << quint64(0xbf475afa5e35458bULL) << SystemColor::teal
                                     << "camera.fill";
        // Lower-case identifier text on input changes nothing: the hash uses the upper-case form.
        QTest::newRow("lower-case source") << id.toLower() << "Garden plan" << 47 << quint64(0x54e9a3361b8a6321ULL)
                                           << SystemColor::purple << "briefcase.fill";
    }
    void projectIdentity() {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(int, bytes);
        QFETCH(quint64, hash);
        QFETCH(SystemColor, color);
        QFETCH(QString, symbol);
        AmbrelProject project;
        // QUuid keeps the value and not its spelling, so the case of the input is lost here and
        // the hashed text has to choose one case itself.
        project.id = QUuid::fromString(id);
        project.title = title;
        // The length is checked before the hash, so a wrong encoding or identifier form fails here
        // with a readable number first.
        QCOMPARE(ProjectVisualIdentity::hashedText(project).size(), bytes);
        QCOMPARE(ProjectVisualIdentity::fnv1a64(ProjectVisualIdentity::hashedText(project)), hash);
        const auto identity = ProjectVisualIdentity::of(project);
        QCOMPARE(identity.color, color);
        QCOMPARE(identity.symbol, symbol);
        // The remainder of the unsigned hash lies between 0 and 7, so the cast to int cannot
        // change it. Another number of looks would move most projects to a different one.
        QCOMPARE(identity.index, int(hash % 8));
        // Only the identifier and the title count.
        project.outcome = QStringLiteral("changed");
        project.status = ProjectStatus::archived;
        // The outcome and the status change during a project's life, and the index must stay the
        // same so that the project keeps its color and symbol.
        QCOMPARE(ProjectVisualIdentity::of(project).index, identity.index);
    }

    // The tooltip and the spoken label differ on purpose in the expected text: the first has a
    // full-width colon, the second a space.
    void projectIdentityTexts() {
        QCOMPARE(ProjectIdentityPresenter::help(QStringLiteral("家")), QStringLiteral("所属项目：家"));
        QCOMPARE(ProjectIdentityPresenter::accessibilityLabel(QStringLiteral("家")), QStringLiteral("所属项目 家"));
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(ProjectIdentityPresenter::help(QStringLiteral("Home")), QStringLiteral("Project: Home"));
    }

    // Crosses six statuses with four healths, which gives 24 rows. The status decides how much of
    // the health shows through, from nothing for an archived project to everything for an active
    // one.
    void healthBadge_data() {
        QTest::addColumn<ProjectStatus>("status");
        QTest::addColumn<ProjectHealth>("health");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<SystemColor>("color");
        // This list and the three lists after it are read with the same index, so their order must
        // match. Index 1, for example, is attention with the exclamation mark, orange and "需要关注".
        const QList<ProjectHealth> healths{ProjectHealth::onTrack, ProjectHealth::attention, ProjectHealth::blocked,
                                           ProjectHealth::unknown};
        const QStringList healthIcons{"checkmark.circle.fill", "exclamationmark.circle.fill", "nosign",
                                      "pause.circle.fill"};
        const QList<SystemColor> healthColors{SystemColor::green, SystemColor::orange, SystemColor::red,
                                              SystemColor::secondary};
        const QStringList activeLabels{"正常推进", "需要关注", "已卡住", "待判断"};
        for (int i = 0; i < 4; ++i) {
            // The index goes into the row name, so a failing row tells which health it used:
            // "waiting 2" is a waiting project with blocked health.
            const QByteArray h = QByteArray::number(i);
            // Archived, completed and planned override the health entirely: label, icon and color
            // are the same for all four values.
            QTest::newRow("archived " + h) << ProjectStatus::archived << healths[i] << "已归档" << "archivebox.fill"
                                           << SystemColor::secondary;
            QTest::newRow("completed " + h) << ProjectStatus::completed << healths[i] << "已完成"
                                            << "checkmark.circle.fill" << SystemColor::green;
            QTest::newRow("planned " + h) << ProjectStatus::planned << healths[i] << "计划中"
                                          << "calendar.circle.fill" << SystemColor::blue;
            // Waiting is a mixed case: the icon still follows the health, but the label and the
            // color do not. A waiting project with blocked health shows "nosign" in the secondary
            // color, not in red.
            QTest::newRow("waiting " + h) << ProjectStatus::waiting << healths[i] << "等待" << healthIcons[i]
                                          << SystemColor::secondary;
            // A blocked status replaces just the label. With onTrack health the badge reads "已卡住"
            // but keeps the green check mark.
            QTest::newRow("blocked " + h) << ProjectStatus::blocked << healths[i] << "已卡住" << healthIcons[i]
                                          << healthColors[i];
            QTest::newRow("active " + h) << ProjectStatus::active << healths[i] << activeLabels[i] << healthIcons[i]
                                         << healthColors[i];
        }
    }
    void healthBadge() {
        QFETCH(ProjectStatus, status);
        QFETCH(ProjectHealth, health);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(SystemColor, color);
        // look() takes the health first and the status second, the reverse of the column order
        // above.
        const auto look = HealthBadgePresenter::look(health, status);
        QCOMPARE(look.label, label);
        QCOMPARE(look.icon, icon);
        QCOMPARE(SystemColors::name(look.color), SystemColors::name(color));
    }

    void healthBadgeEnglish() {
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(HealthBadgePresenter::look(ProjectHealth::attention, ProjectStatus::active).label,
                 QStringLiteral("Needs attention"));
        QCOMPARE(HealthBadgePresenter::help(), QStringLiteral("Health is set by you in Edit project"));
    }

    // Each row gives a status with an optional percent and summary. The tooltip joins agent,
    // status, percent and summary with " · " and leaves out what is missing, while the short text
    // shows either the percent or the status.
    void agentProgress_data() {
        QTest::addColumn<AgentWorkStatus>("status");
        QTest::addColumn<std::optional<qint64>>("percent");
        QTest::addColumn<std::optional<QString>>("summary");
        QTest::addColumn<SystemColor>("color");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<bool>("isPercentage");
        QTest::addColumn<QString>("tooltip");
        using P = std::optional<qint64>;
        using S = std::optional<QString>;
        QTest::newRow("active with value") << AgentWorkStatus::inProgress << P(45) << S("Wrote tests")
                                           << SystemColor::blue << "45%" << true << "codex · 进行中 · 45% · Wrote tests";
        QTest::newRow("active without value") << AgentWorkStatus::inProgress << P() << S() << SystemColor::blue
                                              << "进行中" << false << "codex · 进行中";
        // Zero is a reported value and not a missing one, so the short text is "0%" and the
        // tooltip keeps it. A check for a non-zero percent would break this row.
        QTest::newRow("active at zero") << AgentWorkStatus::inProgress << P(0) << S() << SystemColor::blue << "0%"
                                        << true << "codex · 进行中 · 0%";
        // A finished record shows its status although it has a percent, because the short text
        // uses the percent just while work is in progress. The tooltip still lists "100%".
        QTest::newRow("done at hundred") << AgentWorkStatus::done << P(100) << S() << SystemColor::green << "已完成"
                                         << false << "codex · 已完成 · 100%";
        // The summary is present but empty. It is dropped like a missing one, so the tooltip ends
        // after "30%" without a dangling separator.
        QTest::newRow("blocked keeps percent in tooltip") << AgentWorkStatus::blocked << P(30) << S("")
                                                          << SystemColor::orange << "受阻" << false
                                                          << "codex · 受阻 · 30%";
        QTest::newRow("failed with summary") << AgentWorkStatus::failed << P() << S("磁盘满了") << SystemColor::red
                                             << "失败" << false << "codex · 失败 · 磁盘满了";
        // The summary is tested for emptiness without trimming. Two spaces count as text, so the
        // tooltip ends with the separator followed by those two spaces.
        QTest::newRow("blank summary kept") << AgentWorkStatus::blocked << P() << S("  ") << SystemColor::orange
                                            << "受阻" << false << "codex · 受阻 ·   ";
    }
    void agentProgress() {
        QFETCH(AgentWorkStatus, status);
        QFETCH(std::optional<qint64>, percent);
        QFETCH(std::optional<QString>, summary);
        QFETCH(SystemColor, color);
        QFETCH(QString, shortText);
        QFETCH(bool, isPercentage);
        QFETCH(QString, tooltip);
        // Each row also carries an evidence text, so the last check can show that evidence does
        // not reach the tooltip, even when percent and summary are missing.
        const auto look = AgentProgressPresenter::look(progress(status, percent, summary, QStringLiteral("secret log")));
        QCOMPARE(look.color, color);
        QCOMPARE(look.shortText, shortText);
        QCOMPARE(look.shortTextIsPercentage, isPercentage);
        QCOMPARE(look.tooltip, tooltip);
        // The spoken label is the tooltip behind a prefix, so it repeats the same parts in the
        // same order and leaves the evidence out as well.
        QCOMPARE(look.accessibilityLabel, QStringLiteral("Agent 进度：") + tooltip);
        QVERIFY(!look.tooltip.contains(QStringLiteral("secret log")));
    }

    void agentProgressEnglish() {
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        // The prefix and the status name are translated, while the agent name and the summary pass
        // through as they were written. No evidence is given, so the helper's default applies.
        const auto look = AgentProgressPresenter::look(progress(AgentWorkStatus::inProgress, 45, QStringLiteral("Wrote tests")));
        QCOMPARE(look.accessibilityLabel, QStringLiteral("Agent progress: codex · Active · 45% · Wrote tests"));
        // The percent of 100 does not replace the status text in English either.
        QCOMPARE(AgentProgressPresenter::look(progress(AgentWorkStatus::done, 100, std::nullopt)).shortText,
                 QStringLiteral("Completed"));
    }
};

// The presenters return texts, symbol names and color values, not widgets, so the test runs
// without a display.
QTEST_GUILESS_MAIN(ComponentPresentersTest)
#include "tst_ComponentPresenters.moc"
