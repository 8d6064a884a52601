/*
 * Checks the built-in tables that map Chinese interface texts to English, both as raw entry lists
 * and as the merged lookup table. The four product lists are joined by a list of port texts and a
 * list of keys that carry a context. The tests pin exact sizes, the keys that may repeat, the form
 * of both texts in an entry, and the position of chosen entries. Expected values are literals, so
 * adding, removing or moving an entry can require changing the numbers here as well.
 */
#include "language/Localization.h"
#include "language/LocalizationTable.h"
#include "support/Format.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using LocalizationTable::Entry;

namespace {

// The product's own lists; the port's texts come after them.
std::vector<std::span<const Entry>> lists() {
    // The order is part of the contract: rows in listsKeepTheirOrder_data pick a list by its index
    // here, from 0 for the shell list to 3 for the demo list.
    return {LocalizationTable::englishEntriesShell(), LocalizationTable::englishEntriesAmbrel(),
            LocalizationTable::englishEntriesAgent(), LocalizationTable::englishEntriesDemo()};
}

std::vector<std::span<const Entry>> allLists() {
    auto all = lists();
    all.push_back(LocalizationTable::englishEntriesPort());
    all.push_back(LocalizationTable::englishEntriesInContext());
    return all;
}

} // namespace

// Qt Test runs the private slots in declaration order and calls listsKeepTheirOrder once for each
// row its _data slot adds. The slots share no state, and a failed check ends only the current slot
// or row.
class LocalizationTableTest : public QObject {
    Q_OBJECT

private slots:
    void sizes();
    void repeatedKeysShareTheirText();
    void everyEntryIsWellFormed();
    void listsKeepTheirOrder_data();
    void listsKeepTheirOrder();
};

void LocalizationTableTest::sizes() {
    QCOMPARE(LocalizationTable::englishEntriesShell().size(), 143u);
    QCOMPARE(LocalizationTable::englishEntriesAmbrel().size(), 135u);
    QCOMPARE(LocalizationTable::englishEntriesAgent().size(), 155u);
    QCOMPARE(LocalizationTable::englishEntriesDemo().size(), 45u);
    std::size_t pairs = 0;
    for (const auto list : lists())
        pairs += list.size();
    // 143 + 135 + 155 + 45 = 478 entries, counted before repeated keys are merged.
    QCOMPARE(pairs, 478u);
    // The port's texts never replace one of the product's.
    QSet<QString> productKeys;
    for (const auto list : lists())
        for (const Entry& entry : list)
            productKeys.insert(QString::fromUtf16(entry.key));
    // Six fewer than the 478 entries, because the set keeps one copy of each of the six keys that
    // repeatedKeysShareTheirText lists.
    QCOMPARE(productKeys.size(), 472);
    for (const Entry& entry : LocalizationTable::englishEntriesPort())
        QVERIFY2(!productKeys.contains(QString::fromUtf16(entry.key)), qPrintable(QString::fromUtf16(entry.key)));
    // A text in context is one of the product's Chinese texts after its context.
    for (const Entry& entry : LocalizationTable::englishEntriesInContext()) {
        const QString key = QString::fromUtf16(entry.key);
        // Exactly one U+0004 may separate context from text, so section(..., 1) below yields the
        // whole text after it.
        QCOMPARE(key.count(QChar(0x0004)), 1);
        QVERIFY2(productKeys.contains(key.section(QChar(0x0004), 1)), qPrintable(key));
    }
    const int portKeys = int(LocalizationTable::englishEntriesPort().size()) +
                         int(LocalizationTable::englishEntriesInContext().size());
    // The sum holds only if port and context keys are also unique among themselves; a duplicate
    // would merge and leave the table smaller.
    QCOMPARE(LocalizationTable::englishTable().size(), 472 + portKeys);
    QCOMPARE(AmbrelLocalization::englishTableSize(), 472 + portKeys);

    // Counts distinct keys, so a repeated key with a placeholder adds one, not two.
    int withPlaceholders = 0;
    for (const QString& key : productKeys)
        if (Format::placeholderCount(key) > 0)
            ++withPlaceholders;
    QCOMPARE(withPlaceholders, 60);
}

void LocalizationTableTest::repeatedKeysShareTheirText() {
    QHash<QString, QString> first;
    QSet<QString> repeated;
    for (const auto list : lists()) {
        for (const Entry& entry : list) {
            const QString key = QString::fromUtf16(entry.key);
            const QString english = QString::fromUtf16(entry.english);
            const auto it = first.constFind(key);
            // The first occurrence sets the reference text; later ones are compared with it,
            // whichever list they come from.
            if (it == first.constEnd()) {
                first.insert(key, english);
                continue;
            }
            repeated.insert(key);
            QVERIFY2(*it == english, qPrintable(key));
        }
    }
    const QSet<QString> expected{"收起",
                                 "刷新状态",
                                 "打开小组件",
                                 "查看完整记录",
                                 "需要补充 %@ 个问题，再继续整理",
                                 "Agent 报告解析失败：%@"};
    // Comparing whole sets catches both a new repeated key and one that no longer repeats.
    QCOMPARE(repeated, expected);
    QCOMPARE(AmbrelLocalization::englishTranslation("刷新状态"), std::optional<QString>("Refresh status"));
}

// One argument list fills whichever text is shown, so both carry the same
// placeholders; the English never names the Mac; and each plural choice
// "{one|other}" comes after the count it follows.
void LocalizationTableTest::everyEntryIsWellFormed() {
    static const QRegularExpression mac(QStringLiteral("\\bMac\\b"));
    // Neither side may contain a brace or a bar, so "{a|b|c}" does not match and is caught by the
    // leftover-brace check.
    static const QRegularExpression plural(QStringLiteral("\\{([^{}|]*)\\|([^{}|]*)\\}"));
    for (const auto list : allLists()) {
        for (const Entry& entry : list) {
            const QString key = QString::fromUtf16(entry.key);
            const QString english = QString::fromUtf16(entry.english);
            QVERIFY2(!key.isEmpty() && !english.trimmed().isEmpty(), qPrintable(key));
            QVERIFY2(english == english.trimmed(), qPrintable(english));
            QVERIFY2(Format::placeholderCount(key) == Format::placeholderCount(english), qPrintable(key));
            QVERIFY2(key.count(u"%@") == english.count(u"%@"), qPrintable(key));
            QVERIFY2(!mac.match(english).hasMatch(), qPrintable(english));
            // Matches are found in the unchanged english, so removing choices from this copy does
            // not shift the offsets used below.
            QString unchosen = english;
            for (auto it = plural.globalMatch(english); it.hasNext();) {
                const QRegularExpressionMatch choice = it.next();
                QVERIFY2(!choice.captured(1).isEmpty() && !choice.captured(2).isEmpty(), qPrintable(english));
                // "%@ {item|items}" passes, while "{item|items}: %@" fails because no count
                // precedes the choice.
                QVERIFY2(english.left(choice.capturedStart()).contains(u"%@"), qPrintable(english));
                unchosen.remove(choice.captured(0));
            }
            QVERIFY2(!unchosen.contains(u'{') && !unchosen.contains(u'}'), qPrintable(english));
        }
    }
}

void LocalizationTableTest::listsKeepTheirOrder_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("position"); // counted from 1
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("english");

    QTest::newRow("shell first") << 0 << 1 << "Ambrel"
                                 << "Ambrel";
    QTest::newRow("shell spaces") << 0 << 20 << "未来 7 天"
                                  << "Next 7 days";
    // Position 143 equals the list size pinned in sizes(), so this row must change when the list
    // grows.
    QTest::newRow("shell last") << 0 << 143 << "尚未明确"
                                << "not set yet";
    QTest::newRow("ambrel bare percent") << 1 << 121 << "恢复 30%"
                                         << "Restore to 30%";
    QTest::newRow("ambrel last") << 1 << 135 << "需要归入项目后确认"
                                 << "Pick a project before confirming";
    QTest::newRow("agent product name") << 2 << 16 << "已导入Ambrel"
                                        << "Already in the Ambrel";
    QTest::newRow("agent last")
        << 2 << 155 << "配置无效：请检查服务地址（http/https）、模型名和接口密钥"
        << "Invalid configuration: check the base URL (http/https), model, and API key";
    QTest::newRow("demo last") << 3 << 45 << "质量修复"
                               << "Quality fixes";
}

void LocalizationTableTest::listsKeepTheirOrder() {
    QFETCH(int, list);
    QFETCH(int, position);
    QFETCH(QString, key);
    QFETCH(QString, english);
    // Positions start at 1, hence the subtraction. The vector is a temporary, but the reference
    // points at the entry the span views, not into the vector. Only at() checks its index; the
    // position must be in range.
    const Entry& entry = lists().at(list)[position - 1];
    QCOMPARE(QString::fromUtf16(entry.key), key);
    QCOMPARE(QString::fromUtf16(entry.english), english);
}

// No application object is created; the moc include below is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_APPLESS_MAIN(LocalizationTableTest)
#include "tst_localizationtable.moc"
