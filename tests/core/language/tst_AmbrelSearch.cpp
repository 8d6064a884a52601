/*
 * Checks text search over tasks, projects and context records, where a hit must hold whatever case
 * or Unicode composition a text is written in. The same questions go to a one-shot search, to a
 * cache that lives across calls and to a sliced search that hands out its hits in parts, and the
 * answers must agree. A slower matcher serves as the reference for tables of hard cases and for
 * generated texts. Small builders make the records, and since they all carry one fixed time, an
 * edit to a record shows in its content and not in its timestamps.
 */
#include "language/AmbrelSearch.h"
#include "language/AmbrelSlicedSearch.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Shared by createdAt, updatedAt, deletedAt and resolvedAt. Tests that edit a record leave
// updatedAt at this value, so a cache that trusted the timestamp alone would return stale hits and
// fail.
const QDateTime created = QDateTime(QDate(2024, 3, 1), QTime(9, 0), QTimeZone::utc());
const QUuid projectA = QUuid::fromString(u"AAAAAAAA-0000-4000-8000-000000000001");

// Note and input are optional so that a test can place the searched word in exactly one field and
// know which field produced the hit.
AmbrelTask task(const QString& title, std::optional<QString> note = std::nullopt, const QString& input = {}) {
    AmbrelTask t;
    t.title = title;
    t.note = std::move(note);
    t.originalInput = input;
    t.createdAt = t.updatedAt = created;
    return t;
}

AmbrelProject project(const QString& title, const QString& outcome) {
    AmbrelProject p;
    p.title = title;
    p.outcome = outcome;
    p.createdAt = p.updatedAt = created;
    return p;
}

// Body and reason stay apart because both are searched, yet a hit shows only the body; see
// hitsPerKindAndOrder().
AmbrelContextRecord record(const QString& title, std::optional<QString> body = std::nullopt,
                           std::optional<QString> reason = std::nullopt) {
    AmbrelContextRecord r;
    r.title = title;
    r.body = std::move(body);
    r.reason = std::move(reason);
    r.occurredAt = r.createdAt = r.updatedAt = created;
    return r;
}

// Takes the record by value and marks the copy, so the caller's record stays live.
// keptTextsFollowTheRecords() relies on this when it searches deleted(b) and then b again.
template <typename T> T deleted(T record) {
    record.deletedAt = created;
    return record;
}

// The task has no note and an empty original input, so a hit can only come from the title.
bool titleMatches(const QString& query, const QString& title, const QLocale& locale) {
    return !AmbrelSearchIndex::search(query, {task(title)}, {}, {}, locale).isEmpty();
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data runs first and fills the rows
// for the test of the same name, so the two names must stay in step.
class TestAmbrelSearch : public QObject {
    Q_OBJECT

private slots:
    void blankQueryFindsNothing_data();
    void blankQueryFindsNothing();
    void matching_data();
    void matching();
    void hitsPerKindAndOrder();
    void keptTextsFollowTheRecords();
    void repeatedHitsFollowTheRecords_data();
    void repeatedHitsFollowTheRecords();
    void fastPathsAgreeWithTheReference();
    void deletedRecordsAreNeverHits();
    void slicedSearchGivesTheSameHits_data();
    void slicedSearchGivesTheSameHits();
    void kindTextValues();
};

void TestAmbrelSearch::blankQueryFindsNothing_data() {
    QTest::addColumn<QString>("query");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << u"   "_qs;
    QTest::newRow("tabs and line breaks") << u"\t\r\n"_qs;
    QTest::newRow("ideographic space") << u"\u3000"_qs;
}

void TestAmbrelSearch::blankQueryFindsNothing() {
    QFETCH(QString, query);
    // Fields full of blanks would match a blank query if it were not refused.
    const auto hits = AmbrelSearchIndex::search(query, {task(u"   \t\r\n\u3000"_qs)},
                                                {project(u"   "_qs, u"\t"_qs)}, {record(u"\u3000"_qs)});
    QVERIFY(hits.isEmpty());
}

// Each row gives a locale, a query, a title and whether the title must be found. The locale is
// explicit because the machine's own would change the answers for i and I.
void TestAmbrelSearch::matching_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("found");

    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale tr(QLocale::Turkish, QLocale::Turkey);

    // The query is trimmed and folded before matching: " Report\n" becomes "report", which lies
    // inside "weekly report due".
    QTest::newRow("capitalised query, lower-case title")
        << en << u" Report\n"_qs << u"weekly report due"_qs << true;
    QTest::newRow("lower-case query, capitals") << en << u"report"_qs << u"WEEKLY REPORT"_qs << true;
    QTest::newRow("query longer than title") << en << u"reports"_qs << u"report"_qs << false;
    QTest::newRow("regex characters are literal") << en << u"a.c"_qs << u"abc"_qs << false;
    QTest::newRow("regex characters found literally") << en << u"(a+)*"_qs << u"x(A+)*y"_qs << true;
    // Blanks inside a field count one by one: a query with one space does not match a title with
    // two, so runs of blanks must not be collapsed.
    QTest::newRow("field is not trimmed") << en << u"x y"_qs << u"x  y"_qs << false;

    QTest::newRow("precomposed query, decomposed title") << en << u"Café"_qs << u"cafe\u0301 noir"_qs << true;
    QTest::newRow("decomposed query, precomposed title") << en << u"CAFE\u0301"_qs << u"le café"_qs << true;
    QTest::newRow("accent is significant") << en << u"cafe"_qs << u"café"_qs << false;
    // The letters c, a, f, e are all there, but the last is followed by a combining accent. A
    // plain substring test would match; the hit is refused because it would end between the letter
    // and its mark.
    QTest::newRow("no match inside an accented letter") << en << u"cafe"_qs << u"cafe\u0301"_qs << false;
    QTest::newRow("missing accent in title") << en << u"café"_qs << u"cafe"_qs << false;
    QTest::newRow("accented capital") << en << u"ÉTÉ"_qs << u"l'été"_qs << true;
    // Folding turns some characters into several; a hit covers whole ones.
    QTest::newRow("part of a ligature") << en << u"f"_qs << u"o\uFB00"_qs << false;
    // U+FB00 folds to "ff", so "FF" covers the whole character while the single "f" of the row
    // before covers half of it.
    QTest::newRow("whole ligature") << en << u"FF"_qs << u"o\uFB00"_qs << true;
    QTest::newRow("part of sharp s") << en << u"s"_qs << u"\u00DF"_qs << false;
    QTest::newRow("sharp s as ss") << en << u"strasse"_qs << u"Stra\u00DFe"_qs << true;
    QTest::newRow("hit ending inside a ligature") << en << u"i"_qs << u"\uFB01le"_qs << false;
    // The title folds to "ssa". "sa" is found at index 1, but that is the middle of the sharp s,
    // so the start of a hit needs the same check as its end.
    QTest::newRow("hit starting inside sharp s") << en << u"sa"_qs << u"\u00DFa"_qs << false;
    QTest::newRow("ligature among other letters") << en << u"file"_qs << u"the \uFB01le"_qs << true;
    // The capital sigma and the word-final small one must fold to the same letter, which plain
    // lower-casing of the query would not ensure.
    QTest::newRow("greek final sigma") << en << u"ΛΟΓΟΣ"_qs << u"λογος"_qs << true;

    QTest::newRow("chinese word") << en << u"报告"_qs << u"写周报告"_qs << true;
    QTest::newRow("chinese with spaces around") << en << u"\u3000周报 "_qs << u"整理周报告。"_qs << true;
    QTest::newRow("chinese miss") << en << u"报告"_qs << u"报 告"_qs << false;
    QTest::newRow("chinese and latin") << en << u"AMBREL计划"_qs << u"打开Ambrel计划书"_qs << true;
    QTest::newRow("kana with voiced mark") << en << u"か\u3099"_qs << u"がっこう"_qs << true;
    QTest::newRow("full-width letters fold among themselves") << en << u"ＡＢＣ"_qs << u"ｘａｂｃ"_qs << true;
    QTest::newRow("width is significant") << en << u"abc"_qs << u"ＡＢＣ"_qs << false;

    // Case follows the locale: Turkish pairs I with ı and İ with i.
    QTest::newRow("dotless i, english") << en << u"kırmızı"_qs << u"KIRMIZI"_qs << false;
    QTest::newRow("dotless i, turkish") << tr << u"kırmızı"_qs << u"KIRMIZI"_qs << true;
    QTest::newRow("dotted capital, english") << en << u"istanbul"_qs << u"İstanbul"_qs << false;
    QTest::newRow("dotted capital, turkish") << tr << u"istanbul"_qs << u"İstanbul"_qs << true;
    QTest::newRow("ascii I, turkish") << tr << u"i"_qs << u"KIRMIZI"_qs << false;
    QTest::newRow("ascii I, english") << en << u"i"_qs << u"KIRMIZI"_qs << true;
}

// Puts each row to three routes: the one-shot search, a fresh cache and the reference matcher. The
// reference gets the raw query, so it has to trim for itself. Checking it here against
// hand-written answers is what lets fastPathsAgreeWithTheReference() use it as a judge.
void TestAmbrelSearch::matching() {
    QFETCH(QLocale, locale);
    QFETCH(QString, query);
    QFETCH(QString, title);
    QFETCH(bool, found);
    QCOMPARE(titleMatches(query, title, locale), found);
    AmbrelSearchIndex::Cache cache;
    QCOMPARE(!cache.search(query, {task(title)}, {}, {}, locale).isEmpty(), found);
    QCOMPARE(AmbrelSearchIndex::containsSlowly(query, title, locale), found);
}

// Kept texts are those of the records given now: edited in place under the
// same version, moved, removed or deleted.
void TestAmbrelSearch::keptTextsFollowTheRecords() {
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // One cache serves every call below; a new one per call would have no kept texts to go stale.
    AmbrelSearchIndex::Cache cache;
    AmbrelTask a = task(u"weekly report"_qs), b = task(u"周报"_qs, u"Café"_qs);
    AmbrelProject p = project(u"Plan"_qs, u"report"_qs);
    const auto ids = [&](const QString& query, const QList<AmbrelTask>& tasks) {
        QList<QUuid> out;
        for (const AmbrelSearchResult& hit : cache.search(query, tasks, {p}, {}, en))
            out.append(hit.id);
        return out;
    };
    // Task a matches by its title and the project by its outcome, with tasks listed first.
    QCOMPARE(ids(u"report"_qs, {a, b}), (QList<QUuid>{a.id, p.id}));
    QCOMPARE(ids(u"CAFE\u0301"_qs, {a, b}), QList<QUuid>{b.id});
    a.title = u"monthly plan"_qs;
    // The title no longer holds "report" and the tasks have swapped places, while a's id and
    // updatedAt are as before. A text kept by id, time or position would still report a.
    QCOMPARE(ids(u"report"_qs, {b, a}), QList<QUuid>{p.id});
    QCOMPARE(ids(u"plan"_qs, {b, a}), (QList<QUuid>{a.id, p.id}));
    b.note.reset();
    QCOMPARE(ids(u"café"_qs, {a, b}), QList<QUuid>{});
    // Only the copy is deleted. The next line passes b live again, at a new position behind an
    // unknown task, and it must come back as a hit.
    QCOMPARE(ids(u"周报"_qs, {deleted(b)}), QList<QUuid>{});
    QCOMPARE(ids(u"周报"_qs, {a, task(u"x"_qs), b}), QList<QUuid>{b.id});
}

// A query typed on that keeps the same hits gets the last list back; any
// change to the records in between must still show in the hits, whether or
// not it changes which records match.
void TestAmbrelSearch::repeatedHitsFollowTheRecords_data() {
    // "change" picks an edit in the switch of the test, and "shared" says whether the second
    // result must be the very same list storage as the first, not just an equal one.
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("shared");
    QTest::newRow("nothing changed") << 0 << true;
    QTest::newRow("title edited, same version") << 1 << false;
    QTest::newRow("note edited, same version") << 2 << false;
    QTest::newRow("project changed, same version") << 3 << false;
    QTest::newRow("another task in its place") << 4 << false;
    QTest::newRow("a task stops matching") << 5 << false;
    QTest::newRow("record body edited") << 6 << false;
}

void TestAmbrelSearch::repeatedHitsFollowTheRecords() {
    QFETCH(int, change);
    QFETCH(bool, shared);
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    QList<AmbrelTask> tasks{task(u"call the landlord"_qs, u"deposit"_qs), task(u"call the bank"_qs)};
    QList<AmbrelProject> projects{project(u"calls"_qs, u"all done"_qs)};
    QList<AmbrelContextRecord> records{record(u"call notes"_qs, u"ring"_qs)};
    AmbrelSearchIndex::Cache cache;
    const QList<AmbrelSearchResult> first = cache.search(u"ca"_qs, tasks, projects, records, en);
    // Two tasks, one project and one record: each title contains both "ca" and "cal", so without
    // an edit the longer query keeps all four.
    QCOMPARE(first.size(), 4);
    switch (change) {
    case 1: tasks[0].title = u"call the landlord again"_qs; break;
    case 2: tasks[0].note = u"deposit back"_qs; break;
    // No searched text changes here, but a hit carries the task's project, so handing back the old
    // list would show the wrong one.
    case 3: tasks[1].projectID = projectA; break;
    case 4: tasks[1] = task(u"call the plumber"_qs); break;
    case 5: tasks[1].title = u"bank"_qs; break;
    case 6: records[0].body = u"ring back"_qs; break;
    default: break;
    }
    const QList<AmbrelSearchResult> second = cache.search(u"cal"_qs, tasks, projects, records, en);
    // The hits must equal those of a search that keeps nothing, whether or not the list was
    // reused. The sharing check alone would not notice wrong content.
    QCOMPARE(second, AmbrelSearchIndex::search(u"cal"_qs, tasks, projects, records, en));
    QCOMPARE(second.isSharedWith(first), shared);
    // Index 1 is the second task, because tasks come first and in the order given.
    if (change == 3)
        QCOMPARE(second.at(1).projectID, std::optional(projectA));
}

// The kept, folded texts and their fast paths against folding each
// character on its own, over generated texts full of the hard cases; one
// record edited in place each round, so kept texts must notice the change.
void TestAmbrelSearch::fastPathsAgreeWithTheReference() {
    // Chosen to collide when joined at random: characters that fold to several, a lone combining
    // accent that attaches to whatever precedes it, a surrogate pair, two jamo that compose to one
    // syllable, and the Kelvin sign, which folds to k.
    const QStringList pieces{
        u"a"_qs,      u"A"_qs,      u"i"_qs,      u"I"_qs,      u"\u0131"_qs, u"\u0130"_qs,      u"s"_qs,
        u"\u00DF"_qs, u"f"_qs,      u"\uFB01"_qs, u"e"_qs,      u"\u0301"_qs, u"\u00E9"_qs,      u"\u00C9"_qs,
        u"周"_qs,     u"报"_qs,     u"\uFF41"_qs, u"\uFF21"_qs, u" "_qs,      u"\r\n"_qs,        u"😀"_qs,
        u"\u03C2"_qs, u"\u03A3"_qs, u"\u212A"_qs, u"k"_qs,      u"。"_qs,     u"\u1100\u1161"_qs};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(37);
    // Joins between 0 and "most" pieces. The result may be empty or blank, so the refusal of blank
    // queries is exercised too.
    const auto text = [&](int most) {
        QString out;
        for (int n = int(random.bounded(most + 1)); n > 0; --n)
            out += pieces.at(int(random.bounded(pieces.size())));
        return out;
    };
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Turkish)}) {
        // One cache and one task last for all 3000 rounds of a locale. Only the title changes, so
        // each round also tests that the text kept from the round before is dropped.
        AmbrelSearchIndex::Cache cache;
        AmbrelTask t = task(QString());
        for (int round = 0; round < 3000; ++round) {
            t.title = text(6);
            const QString query = text(3);
            const bool expected = AmbrelSearchIndex::containsSlowly(query, t.title, locale);
            if (!cache.search(query, {t}, {}, {}, locale).isEmpty() != expected ||
                titleMatches(query, t.title, locale) != expected)
                QFAIL(qPrintable(
                    u"query \"%1\" in \"%2\" (%3) should be %4"_qs.arg(query, t.title, locale.name())
                        .arg(expected)));
        }
    }
}

// Each expected hit matches through a chosen field, so the list pins down which fields are
// searched and what a hit shows. Completed, cancelled, archived and resolved records are still
// found. Tasks come first, then projects, then context records, each in the order given and not
// sorted by title.
void TestAmbrelSearch::hitsPerKindAndOrder() {
    AmbrelTask b = task(u"Plan B"_qs);
    b.projectID = projectA;
    AmbrelTask viaNote = task(u"写周报"_qs, u"the plan for Q2"_qs);
    viaNote.status = TaskStatus::completed;
    // Only the original input holds the word. The hit shows no note, so the input is searched but
    // not shown.
    const AmbrelTask viaInput = task(u"整理"_qs, std::nullopt, u"整理 plan 文档"_qs);
    const AmbrelTask viaInputWithNote = task(u"复盘"_qs, u"无关"_qs, u"PLAN 复盘"_qs);
    const AmbrelTask miss = task(u"买菜"_qs, u"牛奶"_qs, u"买菜"_qs);
    AmbrelTask a = task(u"plan a"_qs);
    a.status = TaskStatus::cancelled;

    AmbrelProject byOutcome = project(u"季度"_qs, u"SHIP THE PLAN"_qs);
    // A project's hit names the project itself as its projectID, which the expected rows below
    // check with this id.
    byOutcome.id = projectA;
    byOutcome.status = ProjectStatus::archived;
    const AmbrelProject byTitle = project(u"Plan review"_qs, u"结果"_qs);

    AmbrelContextRecord byReason = record(u"等回复"_qs, std::nullopt, u"needed for the plan"_qs);
    byReason.type = ContextRecordType::waiting;
    byReason.resolvedAt = created;
    // Matches by its reason, yet the hit must show the body. The record before has no body and
    // shows nothing in that place.
    AmbrelContextRecord byReasonWithBody = record(u"决定"_qs, u"正文"_qs, u"Plan"_qs);
    byReasonWithBody.projectID = projectA;

    const auto hits =
        AmbrelSearchIndex::search(u"  Plan "_qs, {b, miss, viaNote, viaInput, viaInputWithNote, a},
                                  {byOutcome, project(u"x"_qs, u"y"_qs), byTitle},
                                  {record(u"无关"_qs, u"无关"_qs, u"无关"_qs), byReason, byReasonWithBody});

    using K = AmbrelSearchResultKind;
    const QList<AmbrelSearchResult> expected{
        {K::task, b.id, u"Plan B"_qs, std::nullopt, projectA},
        {K::task, viaNote.id, u"写周报"_qs, u"the plan for Q2"_qs, std::nullopt},
        {K::task, viaInput.id, u"整理"_qs, std::nullopt, std::nullopt},
        {K::task, viaInputWithNote.id, u"复盘"_qs, u"无关"_qs, std::nullopt},
        {K::task, a.id, u"plan a"_qs, std::nullopt, std::nullopt},
        {K::project, projectA, u"季度"_qs, u"SHIP THE PLAN"_qs, projectA},
        {K::project, byTitle.id, u"Plan review"_qs, u"结果"_qs, byTitle.id},
        {K::contextRecord, byReason.id, u"等回复"_qs, std::nullopt, std::nullopt},
        {K::contextRecord, byReasonWithBody.id, u"决定"_qs, u"正文"_qs, projectA},
    };
    QCOMPARE(hits, expected);
}

// Every text field holds the query, so the deletion mark alone can keep these records out.
void TestAmbrelSearch::deletedRecordsAreNeverHits() {
    const auto hits = AmbrelSearchIndex::search(
        u"周报"_qs, {deleted(task(u"周报"_qs, u"周报"_qs, u"周报"_qs))},
        {deleted(project(u"周报"_qs, u"周报"_qs))}, {deleted(record(u"周报"_qs, u"周报"_qs, u"周报"_qs))});
    QVERIFY(hits.isEmpty());
}

// The test's lists hold four tasks, two projects and two records. Parts of three cannot line up
// with those ends, so a part has to run on from one list into the next.
void TestAmbrelSearch::slicedSearchGivesTheSameHits_data() {
    QTest::addColumn<int>("part");
    QTest::newRow("one record a part") << 1;
    QTest::newRow("parts across the ends of lists") << 3;
    QTest::newRow("all at once") << 1000;
}

// Part after part, the hits are the whole search's, in its order; a search
// begun again drops the one in flight, and one in flight reads the lists as
// they were when it began.
void TestAmbrelSearch::slicedSearchGivesTheSameHits() {
    QFETCH(int, part);
    QList<AmbrelTask> tasks{task(u"a1"_qs), deleted(task(u"a2"_qs)), task(u"b"_qs, u"an a"_qs), task(u"c"_qs)};
    const QList<AmbrelProject> projects{project(u"p"_qs, u"A outcome"_qs), project(u"q"_qs, u"none"_qs)};
    const QList<AmbrelContextRecord> records{record(u"r"_qs, std::nullopt, u"a reason"_qs), record(u"A"_qs)};
    const QLocale locale(QLocale::English);
    // Loops on finished() and not on an empty part, because a part whose records do not match adds
    // nothing although more may follow.
    const auto all = [&](AmbrelSearchIndex::SlicedSearch& sliced) {
        QList<AmbrelSearchResult> hits;
        while (!sliced.finished())
            hits.append(sliced.next(part));
        return hits;
    };
    AmbrelSearchIndex::SlicedSearch sliced;
    // A search that was not begun counts as finished, and so does one begun with a blank query, so
    // the loop above ends at once for both.
    QVERIFY(sliced.finished());
    sliced.begin(u"  \n"_qs, tasks, projects, records, locale);
    QVERIFY(sliced.finished());

    const QList<AmbrelSearchResult> whole = AmbrelSearchIndex::search(u" a"_qs, tasks, projects, records, locale);
    // a1 by title, b by note, p by outcome, r by reason and A by title. The deleted a2 is left
    // out.
    QCOMPARE(whole.size(), 5);
    sliced.begin(u" a"_qs, tasks, projects, records, locale);
    QCOMPARE(all(sliced), whole);
    // Again, on the folded texts it keeps.
    sliced.begin(u"a"_qs, tasks, projects, records, locale);
    QCOMPARE(all(sliced), whole);

    sliced.begin(u"a"_qs, tasks, projects, records, locale);
    QList<AmbrelSearchResult> hits = sliced.next(1);
    // Begins again with parts still to come. Any task left over from the "a" search, such as b,
    // would show up as an extra hit in the comparison.
    sliced.begin(u"c"_qs, tasks, projects, records, locale);
    hits = all(sliced);
    QCOMPARE(hits, AmbrelSearchIndex::search(u"c"_qs, tasks, projects, records, locale));

    sliced.begin(u"a"_qs, tasks, projects, records, locale);
    hits = sliced.next(1);
    // With parts of one, b has not been read yet at this point. It must still be found, so the
    // search needs its own hold on the list; "whole" was taken before the clearing.
    tasks.clear();
    hits.append(all(sliced));
    QCOMPARE(hits, whole);
}

void TestAmbrelSearch::kindTextValues() {
    QCOMPARE(textValue(AmbrelSearchResultKind::contextRecord), u"contextRecord"_qs);
    // Parsing is exact about case: "Task" gives nothing instead of the task kind.
    QCOMPARE(enumFromText<AmbrelSearchResultKind>(u"Task"), std::nullopt);
    QCOMPARE(allCases<AmbrelSearchResultKind>()[0], AmbrelSearchResultKind::task);
}

QTEST_APPLESS_MAIN(TestAmbrelSearch)
#include "tst_AmbrelSearch.moc"
