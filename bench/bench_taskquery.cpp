// Task views and search over a large data set, each next to a plain baseline
// over the same items: a copy and field sort of the tasks a view keeps, and a
// Qt caseless substring test of the same fields for search.
#include "language/AmbrelSearch.h"
#include "language/TaskQuery.h"

#include <QSet>
#include <benchmark/benchmark.h>
#include <memory>

#include <algorithm>
#include <random>

namespace {

// Stage ids are fixed: the view benchmarks ask for activeStage, and the tasks put on otherStage
// give the stage test something to turn away.
const QUuid activeStage = QUuid::fromString(u"11111111-1111-4111-8111-111111111111");
const QUuid otherStage = QUuid::fromString(u"22222222-2222-4222-8222-222222222222");
// A fixed clock. Due dates are drawn around it and the queries are given it too, so what counts as
// past or coming does not depend on the day of the run.
const QDateTime now = QDateTime(QDate(2024, 3, 10), QTime(7, 0), QTimeZone::utc());

// The pool mixes Chinese and Latin words, upper and lower case, punctuation and a lone space. It
// holds "café" twice, once with a single é and once as e plus a combining accent, so a search
// meets both spellings.
const QStringList words{u"周报"_qs,   u"报告"_qs,   u"会议"_qs, u"预算"_qs, u"复盘"_qs,       u"采购"_qs,
                        u"设计稿"_qs, u"合同"_qs,   u"牛奶"_qs, u"体检"_qs, u"Report"_qs,     u"budget"_qs,
                        u"Sprint"_qs, u"review"_qs, u"API"_qs,  u"café"_qs, u"cafe\u0301"_qs, u"Ämter"_qs,
                        u"，"_qs,     u"。"_qs,     u" "_qs,    u"—"_qs,    u"第"_qs,         u"2"_qs};

struct DataSet {
    QList<AmbrelTask> tasks;
    QList<AmbrelProject> projects;
    QList<AmbrelContextRecord> records;
};

// Joins random words without a separator; spaces come only from the pool's own entry. A minimum of
// 0 can give an empty string, and maxWords must not be below minWords, or the modulus could become
// zero.
QString phrase(std::mt19937& rng, int minWords, int maxWords) {
    QString out;
    // Both ends are included: for (1, 4) the modulus is 4, which gives 1 + 0..3 words.
    const int n = minWords + int(rng() % unsigned(maxWords - minWords + 1));
    for (int i = 0; i < n; ++i)
        out += words[int(rng() % unsigned(words.size()))];
    return out;
}

// Built on the first call and then shared read-only by the benchmarks. The seed is fixed and
// mt19937's sequence is set by the standard, so the draws repeat between runs; an rng() call added
// or moved shifts every value drawn after it.
const DataSet& dataSet() {
    static const DataSet data = [] {
        std::mt19937 rng(20240310);
        DataSet d;
        QList<QUuid> projectIds;
        for (int i = 0; i < 5'000; ++i) {
            AmbrelProject p;
            p.cycleID = activeStage;
            p.title = phrase(rng, 1, 4);
            p.outcome = phrase(rng, 3, 10);
            if (rng() % 50 == 0)
                p.deletedAt = now;
            p.createdAt = p.updatedAt = now.addDays(-int(rng() % 60));
            // Deleted projects are listed as well, so a task can belong to a deleted project.
            projectIds << p.id;
            d.projects << p;
        }
        for (int i = 0; i < 50'000; ++i) {
            AmbrelTask t;
            t.stageID = rng() % 20 == 0 ? otherStage : activeStage;
            t.title = phrase(rng, 1, 5);
            if (rng() % 3 == 0)
                t.note = phrase(rng, 3, 15);
            t.originalInput = t.title + phrase(rng, 0, 4);
            // Drawn once and then compared twice, so the shares hold: 0 to 13 pending (70%), 14 to
            // 17 completed (20%), 18 and 19 cancelled (10%).
            const unsigned statusDraw = rng() % 20;
            t.status = statusDraw < 14   ? TaskStatus::pending
                       : statusDraw < 18 ? TaskStatus::completed
                                         : TaskStatus::cancelled;
            t.priority = allCases<TaskPriority>()[rng() % 3];
            // From 10 days before now to one second short of 10 days after: the draw is 0 to
            // 1,727,999 seconds, less 864,000. The cast comes before the subtraction, which makes
            // it signed and lets a small draw give a negative offset.
            const QDateTime due = now.addSecs(qint64(rng() % (20 * 86'400)) - 10 * 86'400);
            switch (rng() % 4) {
            case 0:
                t.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, due);
                break;
            case 1:
                // The day starts by the same calendar the queries are given. 20:00 UTC is already
                // 04:00 of the next day in Shanghai, so a UTC day start could land on the wrong
                // date.
                t.schedule = TaskSchedule(TimePrecision::date, TimeRelation::on, std::nullopt,
                                          ZonedCalendar::shanghai().startOfDay(due));
                break;
            case 2:
                t.schedule = TaskSchedule(TimePrecision::period, TimeRelation::within, std::nullopt,
                                          ZonedCalendar::shanghai().startOfDay(due), u"上午"_qs);
                break;
            // About a quarter of the tasks keep the default schedule.
            default:
                break;
            }
            if (rng() % 2 == 0)
                t.projectID = projectIds[int(rng() % unsigned(projectIds.size()))];
            if (rng() % 25 == 0)
                t.deletedAt = now;
            t.createdAt = t.updatedAt = now.addSecs(-qint64(rng() % (30 * 86'400)));
            d.tasks << t;
        }
        for (int i = 0; i < 20'000; ++i) {
            AmbrelContextRecord r;
            r.title = phrase(rng, 1, 4);
            if (rng() % 2 == 0)
                r.body = phrase(rng, 5, 20);
            if (rng() % 4 == 0)
                r.reason = phrase(rng, 2, 6);
            if (rng() % 50 == 0)
                r.deletedAt = now;
            r.occurredAt = r.createdAt = r.updatedAt = now;
            d.records << r;
        }
        return d;
    }();
    return data;
}

void BM_View(benchmark::State& state) {
    const auto view = TaskView(state.range(0));
    const DataSet& d = dataSet();
    const ZonedCalendar calendar = ZonedCalendar::shanghai();
    for (auto _ : state) {
        QList<AmbrelTask> selected = TaskQuery::select(d.tasks, view, activeStage, now, calendar);
        benchmark::DoNotOptimize(selected);
    }
    state.SetLabel(textValue(view).toStdString());
    // Counted by one more select outside the timed loop, so the counter costs the measurement
    // nothing.
    state.counters["kept"] = double(TaskQuery::select(d.tasks, view, activeStage, now, calendar).size());
}

// A view's kept order: made afresh (a section's first read) and moved for
// one changed task (a change the store follows), beside order() alone.
void BM_ViewOrderMade(benchmark::State& state) {
    const auto view = TaskView(state.range(0));
    const DataSet& d = dataSet();
    const ZonedCalendar calendar = ZonedCalendar::shanghai();
    for (auto _ : state) {
        const TaskQuery::ViewOrder order(d.tasks, view, activeStage, now, calendar);
        // Reading a first place is timed along with the construction.
        benchmark::DoNotOptimize(order.places(1));
    }
    state.SetLabel(textValue(view).toStdString());
}

void BM_Order(benchmark::State& state) {
    const auto view = TaskView(state.range(0));
    const DataSet& d = dataSet();
    const ZonedCalendar calendar = ZonedCalendar::shanghai();
    for (auto _ : state)
        benchmark::DoNotOptimize(TaskQuery::order(d.tasks, view, activeStage, now, calendar));
    state.SetLabel(textValue(view).toStdString());
}

void BM_ViewOrderOneChange(benchmark::State& state) {
    const auto view = TaskView(state.range(0));
    // A list of its own, because the loop writes to it. Qt shares the storage until the first
    // write detaches it, so the common data set stays unchanged.
    QList<AmbrelTask> tasks = dataSet().tasks;
    TaskQuery::ViewOrder order(tasks, view, activeStage, now, ZonedCalendar::shanghai());
    qsizetype place = 0;
    for (auto _ : state) {
        // 7919 is prime and does not divide 50,000, so the walk touches every place once before it
        // repeats: 7919, 15838, and so on to 47514, then 5433.
        place = (place + 7919) % tasks.size();
        AmbrelTask changed = tasks.at(place);
        // The new priority differs from the old one whatever it was: high becomes low, anything
        // else becomes high.
        changed.priority = changed.priority == TaskPriority::high ? TaskPriority::low : TaskPriority::high;
        // replace() gets the old task by pointer into the list, so the list is updated only
        // afterwards; the other way round, both arguments would describe the new task.
        if (!order.replace(place, &tasks.at(place), changed))
            state.SkipWithError("the order lost a task");
        tasks[place] = std::move(changed);
    }
    state.SetLabel(textValue(view).toStdString());
}

// What a plain implementation does: walk all tasks, keep the ones the view
// keeps (a precomputed mask stands in for its test) and sort them by one
// precomputed key, then copy them out.
void BM_ViewBaseline(benchmark::State& state) {
    const auto view = TaskView(state.range(0));
    const DataSet& d = dataSet();
    // Untimed preparation: taking the kept tasks from select() makes the baseline sort and copy
    // the same tasks as the view.
    const QList<AmbrelTask> kept =
        TaskQuery::select(d.tasks, view, activeStage, now, ZonedCalendar::shanghai());
    QSet<QUuid> keptIds;
    for (const AmbrelTask& t : kept)
        keptIds.insert(t.id);
    std::vector<char> keep(size_t(d.tasks.size()));
    std::vector<qint64> key(size_t(d.tasks.size()));
    for (qsizetype i = 0; i < d.tasks.size(); ++i) {
        const AmbrelTask& t = d.tasks.at(i);
        keep[size_t(i)] = keptIds.contains(t.id);
        // The exact moment if there is one, else the due day; a task with neither is keyed by its
        // last update below.
        const std::optional<QDateTime>& due = t.schedule.dueAt ? t.schedule.dueAt : t.schedule.dueOn;
        key[size_t(i)] = (due ? *due : t.updatedAt).toMSecsSinceEpoch();
    }
    for (auto _ : state) {
        // Pairs compare by key and then by place, so tasks with equal keys stay in data order:
        // (1000, 7) comes before (1000, 9).
        std::vector<std::pair<qint64, qsizetype>> order;
        order.reserve(kept.size());
        for (qsizetype i = 0; i < d.tasks.size(); ++i)
            if (keep[size_t(i)])
                order.emplace_back(key[size_t(i)], i);
        std::sort(order.begin(), order.end());
        QList<AmbrelTask> sorted;
        sorted.reserve(qsizetype(order.size()));
        for (const auto& entry : order)
            sorted.append(d.tasks.at(entry.second));
        benchmark::DoNotOptimize(sorted);
    }
    state.SetLabel(textValue(view).toStdString());
}

// A Chinese word, one with outer spaces, one whose capital and accent differ from the pool's
// spellings, and one that no text contains, for which no field can end the test early.
const QStringList queries{u"周报"_qs, u" Report "_qs, u"Café"_qs, u"找不到的词"_qs};

// As the search field runs it: the folded texts kept from the keystroke before.
void BM_Search(benchmark::State& state) {
    const QString& query = queries[int(state.range(0))];
    const DataSet& d = dataSet();
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    AmbrelSearchIndex::Cache cache;
    // An untimed search fills the cache, so the loop measures only searches that find it filled.
    cache.search(query, d.tasks, d.projects, d.records, locale);
    qsizetype hits = 0;
    for (auto _ : state) {
        const QList<AmbrelSearchResult> found = cache.search(query, d.tasks, d.projects, d.records, locale);
        // Overwritten rather than added up, so the counter is the hits of one search, however many
        // iterations run.
        hits = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(query.trimmed().toStdString());
    state.counters["hits"] = double(hits);
}

// The first keystroke (every text folded) and a search without kept texts.
void BM_SearchFirstKeystroke(benchmark::State& state) {
    const QString& query = queries[int(state.range(0))];
    const DataSet& d = dataSet();
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    qsizetype hits = 0;
    for (auto _ : state) {
        // Each iteration starts with an empty cache. It lives on the heap so that it can be
        // released at a chosen point, while the clock is stopped.
        auto cache = std::make_unique<AmbrelSearchIndex::Cache>();
        const QList<AmbrelSearchResult> found = cache->search(query, d.tasks, d.projects, d.records, locale);
        hits = found.size();
        benchmark::DoNotOptimize(found);
        // A session folds once and keeps the texts: their release is no part
        // of a keystroke.
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
    state.SetLabel(query.trimmed().toStdString());
    state.counters["hits"] = double(hits);
}

void BM_SearchUncached(benchmark::State& state) {
    const QString& query = queries[int(state.range(0))];
    const DataSet& d = dataSet();
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    qsizetype hits = 0;
    for (auto _ : state) {
        const QList<AmbrelSearchResult> found =
            AmbrelSearchIndex::search(query, d.tasks, d.projects, d.records, locale);
        hits = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(query.trimmed().toStdString());
    state.counters["hits"] = double(hits);
}

// One plain pass over the same live records and fields with Qt's caseless
// substring test, counting hits.
void BM_SearchBaseline(benchmark::State& state) {
    // contains() takes spaces literally, so " Report " untrimmed would match only where a space
    // stands on both sides.
    const QString query = queries[int(state.range(0))].trimmed();
    const DataSet& d = dataSet();
    // This folds case but does not unify accents: "Café" finds the single-é spelling and not the
    // one with a combining accent, so the hits may differ from the search's own.
    const auto has = [&](const QString& field) { return field.contains(query, Qt::CaseInsensitive); };
    const auto hasOptional = [&](const std::optional<QString>& field) { return field && has(*field); };
    qsizetype hits = 0;
    for (auto _ : state) {
        hits = 0;
        // Each record adds 0 or 1, however many of its fields match. Deleted records skip the text
        // tests, and a match in the title leaves the other fields unread.
        for (const AmbrelTask& t : d.tasks)
            hits += !t.deletedAt && (has(t.title) || hasOptional(t.note) || has(t.originalInput));
        for (const AmbrelProject& p : d.projects)
            hits += !p.deletedAt && (has(p.title) || has(p.outcome));
        for (const AmbrelContextRecord& r : d.records)
            hits += !r.deletedAt && (has(r.title) || hasOptional(r.body) || hasOptional(r.reason));
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel(query.toStdString());
    state.counters["hits"] = double(hits);
}

void viewArguments(benchmark::internal::Benchmark* b) {
    for (TaskView view : allCases<TaskView>())
        b->Arg(int(view));
}

// Benchmark arguments are integers, so the index is passed and the label names the query.
void queryArguments(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < queries.size(); ++i)
        b->Arg(i);
}

} // namespace

BENCHMARK(BM_View)->Apply(viewArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewBaseline)->Apply(viewArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Order)->Apply(viewArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewOrderMade)->Apply(viewArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewOrderOneChange)->Apply(viewArguments)->Unit(benchmark::kMicrosecond);
// Apply runs during static initialisation and reads queries.size(). That works because queries is
// defined earlier in this same source file; initialisation order across files is not fixed.
BENCHMARK(BM_Search)->Apply(queryArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBaseline)->Apply(queryArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFirstKeystroke)->Apply(queryArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchUncached)->Apply(queryArguments)->Unit(benchmark::kMillisecond);

// This main creates no QCoreApplication, so code measured here has to work without one.
BENCHMARK_MAIN();
