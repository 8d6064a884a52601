/*
 * Checks how the display language is chosen, how texts are looked up in it, and how a change of
 * language is stored and announced. The localization state is shared by the whole process, so fake
 * sources are installed before each test and tests switch the language through `setPreference`.
 * The choice comes from the environment, then the stored setting, then the system's language list,
 * until a choice made during the run replaces it. Lookups take the Chinese text as key and fall
 * back to it when there is no English. The last test runs lookups on several threads while the
 * language keeps changing.
 */
#include "language/AmbrelLanguage.h"
#include "language/Localization.h"
#include "support/Settings.h"

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

// Lets an optional string be a table column, so that a row can tell an unset environment from an
// empty one.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Injected environment, settings and system languages; the machine's are never read.
struct FakeSources {
    // No value means the variable is not set. An empty string is a value and keeps the stored
    // setting from being consulted.
    std::optional<QString> environment;
    // Held by shared pointer, as is the language list, so a test can inspect or change them after
    // `install()` and the installed sources see the same object.
    std::shared_ptr<MemorySettings> settings = std::make_shared<MemorySettings>();
    std::shared_ptr<QStringList> systemLanguages = std::make_shared<QStringList>();

    // The environment is copied into its function, so setting it later has no effect. The language
    // list is read through the shared pointer at each call, which lets a test change the system
    // languages afterwards. Nothing refers back to this object, so a temporary may install itself.
    void install() const {
        AmbrelLocalization::Sources sources;
        sources.environment = [value = environment] { return value; };
        sources.settings = settings;
        sources.preferredLanguages = [languages = systemLanguages] { return *languages; };
        AmbrelLocalization::useSources(std::move(sources));
    }
};

const QString languageKey = QStringLiteral("appLanguage");

} // namespace

class LocalizationTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so a language chosen in one
    // doesn't carry over into the next.
    void init() { FakeSources().install(); }

    void resolvesPreference_data();
    void resolvesPreference();
    void lookup_data();
    void lookup();
    void contextTellsApartWhatChineseWritesAlike_data();
    void contextTellsApartWhatChineseWritesAlike();
    void unknownKeyFallsBackToChinese();
    void setPreferencePersistsOnlyWhenAsked();
    void resolutionIsCachedUntilTheChoiceChanges();
    void localeFollowsResolutionNotChoice();
    void selectStoresBeforeSignalling();
    void pickerLabels();
    void concurrentLookups();
};

// Each row sets the three sources and names both the choice and the language it resolves to. They
// differ in kind: `system` is a valid choice but has to resolve to Chinese or English.
void LocalizationTest::resolvesPreference_data() {
    QTest::addColumn<std::optional<QString>>("environment");
    QTest::addColumn<QString>("stored"); // empty: nothing stored
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<AppLanguage>("preference");
    QTest::addColumn<ResolvedLanguage>("resolved");

    const std::optional<QString> unset;
    const QStringList chineseSystem{"zh-Hans-CN"};
    QTest::newRow("environment beats setting") << std::optional<QString>("en") << "zh-Hans" << chineseSystem
                                               << AppLanguage::english << ResolvedLanguage::english;
    QTest::newRow("environment chinese") << std::optional<QString>("zh-Hans") << "en" << QStringList{"en-US"}
                                         << AppLanguage::chinese << ResolvedLanguage::chinese;
    // An unusable environment value means `system`, not a fall back to the setting: `en` is stored
    // here, yet the Chinese system list decides. The next two rows show the same for `english` and
    // `EN`.
    QTest::newRow("empty environment counts as set") << std::optional<QString>("") << "en" << chineseSystem
                                                     << AppLanguage::system << ResolvedLanguage::chinese;
    QTest::newRow("environment word english") << std::optional<QString>("english") << "en" << chineseSystem
                                              << AppLanguage::system << ResolvedLanguage::chinese;
    QTest::newRow("environment upper case") << std::optional<QString>("EN") << "en" << chineseSystem
                                            << AppLanguage::system << ResolvedLanguage::chinese;
    QTest::newRow("setting english") << unset << "en" << chineseSystem << AppLanguage::english
                                     << ResolvedLanguage::english;
    QTest::newRow("setting chinese") << unset << "zh-Hans" << QStringList{"en-US"} << AppLanguage::chinese
                                     << ResolvedLanguage::chinese;
    // Stored values match by exact case. `zh-hans` is not `zh-Hans`, so the choice becomes
    // `system` and `en-US` decides.
    QTest::newRow("setting lower-case script")
        << unset << "zh-hans" << QStringList{"en-US"} << AppLanguage::system << ResolvedLanguage::english;
    QTest::newRow("setting unknown") << unset << "fr" << chineseSystem << AppLanguage::system
                                     << ResolvedLanguage::chinese;
    // The list is read from the front and languages that are neither Chinese nor English are
    // passed over: `ja-JP` is skipped, and `zh-Hant-TW` settles it before `en-US` is reached.
    QTest::newRow("any chinese script wins") << unset << "" << QStringList{"ja-JP", "zh-Hant-TW", "en-US"}
                                             << AppLanguage::system << ResolvedLanguage::chinese;
    QTest::newRow("tags compared in lower case")
        << unset << "" << QStringList{"ja-JP", "EN-GB"} << AppLanguage::system << ResolvedLanguage::english;
    QTest::newRow("first match wins") << unset << "" << QStringList{"en-US", "zh-Hans-CN"}
                                      << AppLanguage::system << ResolvedLanguage::english;
    // System tags are more lenient than stored values: capitals and an underscore in place of the
    // hyphen are accepted.
    QTest::newRow("posix style tag") << unset << "" << QStringList{"ZH_cn"} << AppLanguage::system
                                     << ResolvedLanguage::chinese;
    // English is the fallback when nothing in the list matches, and for an empty list too.
    QTest::newRow("no match") << unset << "" << QStringList{"ja-JP"} << AppLanguage::system
                              << ResolvedLanguage::english;
    QTest::newRow("empty list") << unset << "" << QStringList{} << AppLanguage::system
                                << ResolvedLanguage::english;
}

void LocalizationTest::resolvesPreference() {
    QFETCH(std::optional<QString>, environment);
    QFETCH(QString, stored);
    QFETCH(QStringList, system);
    QFETCH(AppLanguage, preference);
    QFETCH(ResolvedLanguage, resolved);

    FakeSources sources;
    sources.environment = environment;
    // An empty column leaves the key out of the settings altogether, which is a different state
    // from storing an empty string.
    if (!stored.isEmpty())
        sources.settings->setValue(languageKey, stored);
    *sources.systemLanguages = system;
    // Has to follow the assignments above, because the environment value is copied at this point.
    sources.install();

    QCOMPARE(AmbrelLocalization::preference(), preference);
    QCOMPARE(AmbrelLocalization::resolved(), resolved);
    QCOMPARE(AmbrelLocalization::isEnglish(), resolved == ResolvedLanguage::english);
    // Reading never writes anything back.
    QCOMPARE(sources.settings->string(languageKey), stored.isEmpty() ? std::nullopt : std::optional(stored));
}

// The Chinese text serves as the key, and `%@` marks where an argument goes. Rows give the result
// in both languages.
void LocalizationTest::lookup_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");

    QTest::newRow("plain") << "搜索" << QStringList{} << "搜索"
                           << "Search";
    // A percent sign without `@` is ordinary text and must survive in both languages.
    QTest::newRow("bare percent sign") << "恢复 30%" << QStringList{} << "恢复 30%"
                                       << "Restore to 30%";
    QTest::newRow("one argument") << "删除“%@”" << QStringList{"周报"} << "删除“周报”"
                                  << "Delete “周报”";
    QTest::newRow("two arguments in order") << "已拆成 %@ 个项目和 %@ 个待办，去确认" << QStringList{"2", "5"}
                                            << "已拆成 2 个项目和 5 个待办，去确认"
                                            << "Split into 2 projects and 5 todos — review it";
    // The argument itself contains `%@`. It has to appear as written, so inserted text must not be
    // searched for placeholders again.
    QTest::newRow("argument is not rescanned") << "目标：%@" << QStringList{"%@ 100%"} << "目标：%@ 100%"
                                               << "Goal: %@ 100%";
    // English nouns follow their counts; the Chinese has no plural.
    QTest::newRow("no project, one todo") << "已拆成 %@ 个项目和 %@ 个待办，去确认" << QStringList{"0", "1"}
                                          << "已拆成 0 个项目和 1 个待办，去确认"
                                          << "Split into 0 projects and 1 todo — review it";
    QTest::newRow("one project, two todos") << "已拆成 %@ 个项目和 %@ 个待办，去确认" << QStringList{"1", "2"}
                                            << "已拆成 1 个项目和 2 个待办，去确认"
                                            << "Split into 1 project and 2 todos — review it";
    QTest::newRow("one item") << "%@ 项" << QStringList{"1"} << "1 项"
                              << "1 item";
    // The singular depends on the whole number being 1: 11 ends in the same digit but takes the
    // plural.
    QTest::newRow("eleven items") << "%@ 项" << QStringList{"11"} << "11 项"
                                  << "11 items";
    QTest::newRow("one question") << "需要补充 %@ 个问题，再继续整理" << QStringList{"1"}
                                  << "需要补充 1 个问题，再继续整理"
                                  << "1 more question before organizing continues";
    QTest::newRow("one todo imported") << "已导入 %@ 条待办" << QStringList{"1"} << "已导入 1 条待办"
                                       << "Imported 1 todo";
    // Each noun follows its own count, so `1 session` and `3 projects` stand in one text.
    QTest::newRow("two counts, each its own noun")
        << "完整读取 ~/.codex：%@ 个会话 · %@ 个项目" << QStringList{"1", "3"}
        << "完整读取 ~/.codex：1 个会话 · 3 个项目"
        << "Full ~/.codex read: 1 session · 3 projects";
    QTest::newRow("braces in an argument are not read") << "目标：%@" << QStringList{"{1|2}"} << "目标：{1|2}"
                                                        << "Goal: {1|2}";
    QTest::newRow("names this computer") << "仅保存在这台电脑" << QStringList{} << "仅保存在这台电脑"
                                         << "Stored only on this computer";
}

// Looks the same key up under both languages. Passing `false` switches the language without
// writing to the settings.
void LocalizationTest::lookup() {
    QFETCH(QString, key);
    QFETCH(QStringList, arguments);
    QFETCH(QString, chinese);
    QFETCH(QString, english);

    AmbrelLocalization::setPreference(AppLanguage::chinese, false);
    QCOMPARE(L(key, arguments), chinese);
    AmbrelLocalization::setPreference(AppLanguage::english, false);
    QCOMPARE(L(key, arguments), english);
}

void LocalizationTest::contextTellsApartWhatChineseWritesAlike_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("english");

    QTest::newRow("one item's kind") << "kind" << "待办"
                                     << "Todo";
    QTest::newRow("one project's kind") << "kind" << "项目"
                                        << "Project";
    QTest::newRow("a task's status") << "status" << "待办"
                                     << "To do";
    // Having no entry for this context is not a failure: the lookup goes on to the key's plain
    // entry.
    QTest::newRow("context without an entry") << "kind" << "笔记"
                                              << "Note";
    QTest::newRow("key outside the table") << "kind" << "这条不在表里"
                                           << "这条不在表里";
}

void LocalizationTest::contextTellsApartWhatChineseWritesAlike() {
    QFETCH(QString, context);
    QFETCH(QString, key);
    QFETCH(QString, english);

    AmbrelLocalization::setPreference(AppLanguage::chinese, false);
    // In Chinese the key itself is the text, and the context must not show up in it.
    QCOMPARE(Lc(context, key), key);
    AmbrelLocalization::setPreference(AppLanguage::english, false);
    QCOMPARE(Lc(context, key), english);
    // The heading keeps its own text.
    QCOMPARE(L("待办"), QStringLiteral("Todos"));
}

// A missing translation shows the Chinese key instead of an empty text, and its arguments are
// still filled in: `还差 %@ 天` with 3 gives `还差 3 天`.
void LocalizationTest::unknownKeyFallsBackToChinese() {
    AmbrelLocalization::setPreference(AppLanguage::english, false);
    QCOMPARE(L("这条不在表里"), QStringLiteral("这条不在表里"));
    QCOMPARE(L("还差 %@ 天", {"3"}), QStringLiteral("还差 3 天"));
    // Keys match exactly: no trimming, no folding of punctuation.
    QCOMPARE(L("未来7天"), QStringLiteral("未来7天"));
    // The key in the table has the full-width colon `：`. This one has the ASCII colon, so it finds
    // no entry and the argument goes into the key as written.
    QCOMPARE(L("目标:%@", {"x"}), QStringLiteral("目标:x"));
    // Unlike `L`, this call reports a missing entry as nullopt, so a caller can tell it from a
    // text that equals its key.
    QCOMPARE(AmbrelLocalization::englishTranslation("未来7天"), std::nullopt);
    // The table is consulted whatever the current language.
    AmbrelLocalization::setPreference(AppLanguage::chinese, false);
    QCOMPARE(AmbrelLocalization::englishTranslation("未来 7 天"), std::optional<QString>("Next 7 days"));
}

// Environment and setting both say Chinese, so a result of English can come from nowhere but the
// choice made in the run.
void LocalizationTest::setPreferencePersistsOnlyWhenAsked() {
    FakeSources sources;
    sources.environment = "zh-Hans";
    sources.settings->setValue(languageKey, "zh-Hans");
    sources.install();
    QCOMPARE(AmbrelLocalization::preference(), AppLanguage::chinese);

    // The choice made in this run wins over the environment.
    AmbrelLocalization::setPreference(AppLanguage::english, false);
    QCOMPARE(AmbrelLocalization::preference(), AppLanguage::english);
    QVERIFY(AmbrelLocalization::isEnglish());
    QCOMPARE(sources.settings->string(languageKey), std::optional<QString>("zh-Hans"));

    // Without the second argument the choice is stored. Following the system is written out as
    // `system` and doesn't remove the key.
    AmbrelLocalization::setPreference(AppLanguage::system);
    QCOMPARE(sources.settings->string(languageKey), std::optional<QString>("system"));
    AmbrelLocalization::setPreference(AppLanguage::english);
    QCOMPARE(sources.settings->string(languageKey), std::optional<QString>("en"));
}

// The system list is changed behind the cache. The old result stays until `setPreference` is
// called, and calling it with the same choice is enough to resolve again.
void LocalizationTest::resolutionIsCachedUntilTheChoiceChanges() {
    FakeSources sources;
    *sources.systemLanguages = {"zh-Hans-CN"};
    sources.install();
    QCOMPARE(AmbrelLocalization::resolved(), ResolvedLanguage::chinese);

    *sources.systemLanguages = {"en-US"};
    QCOMPARE(AmbrelLocalization::resolved(), ResolvedLanguage::chinese);
    AmbrelLocalization::setPreference(AppLanguage::system, false);
    QCOMPARE(AmbrelLocalization::resolved(), ResolvedLanguage::english);
}

// The choice stays `system` throughout, so the locale must come from the resolved language. With
// `fr-FR` the texts fall back to English, and the locale becomes `en_US` to agree with them, not a
// French one.
void LocalizationTest::localeFollowsResolutionNotChoice() {
    FakeSources sources;
    *sources.systemLanguages = {"zh-Hans-CN"};
    sources.install();
    QCOMPARE(AmbrelLocalization::preference(), AppLanguage::system);
    QVERIFY(!AmbrelLocalization::isEnglish());
    QCOMPARE(AmbrelLocalization::displayLocale().name(), QStringLiteral("zh_CN"));

    *sources.systemLanguages = {"fr-FR"};
    AmbrelLocalization::setPreference(AppLanguage::system, false);
    QVERIFY(AmbrelLocalization::isEnglish());
    QCOMPARE(AmbrelLocalization::displayLocale().name(), QStringLiteral("en_US"));
}

void LocalizationTest::selectStoresBeforeSignalling() {
    FakeSources sources;
    *sources.systemLanguages = {"zh-Hans-CN"};
    sources.install();

    // Created after the sources are installed, so its starting choice comes from them and not from
    // the state that `init()` set up.
    AmbrelLanguage language;
    QCOMPARE(language.revision(), 0);
    QCOMPARE(language.preferred(), AppLanguage::system);
    // The spies are attached before the first `select`, because they record nothing that was
    // emitted earlier.
    QSignalSpy revisions(&language, &AmbrelLanguage::revisionChanged);
    QSignalSpy preferences(&language, &AmbrelLanguage::preferredChanged);

    // Selecting the current choice does nothing: no signal, no new revision, and nothing written
    // to the settings.
    language.select(AppLanguage::system);
    QCOMPARE(revisions.count(), 0);
    QCOMPARE(preferences.count(), 0);
    QCOMPARE(sources.settings->value(languageKey), std::nullopt);

    // The receiver runs inside `select`, as sender and receiver live on the same thread. It gets
    // `Overview` only if the new language is in force before the signal goes out, which is what a
    // view redrawing itself on this signal needs.
    QString seenByReceiver;
    connect(&language, &AmbrelLanguage::revisionChanged, this, [&] { seenByReceiver = L("总览"); });
    language.select(AppLanguage::english);
    QCOMPARE(language.revision(), 1);
    QCOMPARE(revisions.count(), 1);
    // The signal carries the new revision number.
    QCOMPARE(revisions.first().first().toLongLong(), 1);
    QCOMPARE(preferences.count(), 1);
    QCOMPARE(language.preferred(), AppLanguage::english);
    QCOMPARE(language.resolved(), ResolvedLanguage::english);
    QCOMPARE(seenByReceiver, QStringLiteral("Overview"));
    QCOMPARE(sources.settings->string(languageKey), std::optional<QString>("en"));

    language.select(AppLanguage::chinese);
    QCOMPARE(language.revision(), 2);
    QCOMPARE(seenByReceiver, QStringLiteral("总览"));
    QCOMPARE(sources.settings->string(languageKey), std::optional<QString>("zh-Hans"));
}

// Each language is labelled in its own script whatever the current one is, so a reader can find it
// from a display they can't read. The label for following the system is translated.
void LocalizationTest::pickerLabels() {
    AmbrelLocalization::setPreference(AppLanguage::english, false);
    QCOMPARE(pickerLabel(AppLanguage::system), QStringLiteral("Follow system"));
    QCOMPARE(pickerLabel(AppLanguage::chinese), QStringLiteral("中文（简体）"));
    AmbrelLocalization::setPreference(AppLanguage::chinese, false);
    QCOMPARE(pickerLabel(AppLanguage::system), QStringLiteral("跟随系统"));
    QCOMPARE(pickerLabel(AppLanguage::english), QStringLiteral("English"));

    // The text forms differ between the two enums: the choice of Chinese reads `zh-Hans`, so
    // `chinese` is rejected, while the resolved language reads `english`.
    QCOMPARE(enumFromText<AppLanguage>(u"zh-Hans"), AppLanguage::chinese);
    QCOMPARE(enumFromText<AppLanguage>(u"chinese"), std::nullopt);
    QCOMPARE(enumFromText<ResolvedLanguage>(u"english"), ResolvedLanguage::english);
}

// Lookups from several threads while the choice keeps changing: every text
// comes out whole in one of the two languages, and nothing deadlocks.
void LocalizationTest::concurrentLookups() {
    std::atomic<bool> stop = false;
    // Readers count mismatches here instead of using QCOMPARE, which returns from the function it
    // stands in and would end just that reader.
    std::atomic<int> bad = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        // The threads use the local variables by reference, so they have to be joined before this
        // function returns. No check stands between here and the join: an early return would
        // destroy running threads, and that ends the process.
        readers.emplace_back([&] {
            while (!stop) {
                const QString shown = L("归档“%@”", {"A"});
                if (shown != QStringLiteral("归档“A”") && shown != QStringLiteral("Archive “A”"))
                    ++bad;
                // Puts a second kind of read, the locale, in competition with the writer.
                AmbrelLocalization::displayLocale();
            }
        });
    }
    // Alternates the two languages, and every tenth round also writes to the settings, so storing
    // takes place under load as well: 200 times in 2000 rounds.
    for (int i = 0; i < 2000; ++i)
        AmbrelLocalization::setPreference(i % 2 ? AppLanguage::english : AppLanguage::chinese, i % 10 == 0);
    stop = true;
    // Once the joins are done no reader can still add to `bad`, so the count compared below is
    // final.
    for (auto& reader : readers)
        reader.join();
    QCOMPARE(bad.load(), 0);
}

// Provides a QCoreApplication but no GUI application.
QTEST_GUILESS_MAIN(LocalizationTest)
#include "tst_localization.moc"
