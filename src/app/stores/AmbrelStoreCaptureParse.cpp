// The background parse of one capture: the demo draft parser, or the capture
// engines in order with fallback. Every engine call and the draft parser run
// on a worker thread; their answers come back to the main thread, where the
// parse checks its cancellation before it writes or shows anything.
#include "capture/CaptureWorkflow.h"
#include "capture/ParseCancelledError.h"
#include "engines/CodexMemoryContextProvider.h"
#include "engines/KeyringUnlockGate.h"
#include "language/Localization.h"
#include "planning/CaptureCandidateCoordinator.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"
#include "stores/EngineFailureReason.h"
#include "support/Ids.h"
#include "support/ZonedCalendar.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QTimeZone>
#include <QTimer>

struct AmbrelStore::CaptureParse {
    QUuid captureID;
    ParseCancellationToken token;
    std::optional<CaptureWorkflow> workflow;
    std::optional<QList<CaptureRouteCandidate>> finalCandidates;
    // "<engine>：<reason>" of each engine that failed, in order, worded anew
    // whenever shown.
    QList<std::function<QString()>> failureNotes;
    bool codexAllowed = false;
    bool customAPIAllowed = false;
    // The engine whose candidates the capture gets.
    std::optional<EngineKind> answeredBy;
};

struct AmbrelStore::EngineOutcome {
    enum class Kind { candidates, failed, clarificationPending, cancelled, skipped };
    Kind kind = Kind::skipped;
    QList<CaptureRouteCandidate> candidates;
    std::optional<CaptureWorkflow> workflow;
    // failed only: "<engine>：<reason>", worded whenever shown.
    std::function<QString()> note;

    static EngineOutcome of(Kind kind) {
        EngineOutcome outcome;
        outcome.kind = kind;
        return outcome;
    }
    // `displayName` is the engine's name as the table keys it.
    static EngineOutcome failedBecause(const char16_t* displayName, std::function<QString()> reason) {
        EngineOutcome outcome = of(Kind::failed);
        outcome.note = [displayName, reason = std::move(reason)] {
            return L(QStringLiteral("%@：%@"), {L(QString::fromUtf16(displayName)), reason()});
        };
        return outcome;
    }
};

namespace {

struct EngineTraits {
    const char16_t* routerModePending;
    const char16_t* routerModeClarifying;
    const char16_t* routerVersion;
    const char16_t* displayName;
};

const char16_t* const localRulesRouterVersion = u"mac-local-rules-1";

template <typename Kind> EngineTraits traits(Kind kind) {
    switch (kind) {
    case Kind::localCodex:
        return {u"local_codex_pending", u"local_codex", u"mac-codex-exec-1", u"本机 Codex"};
    case Kind::customAPI:
        return {u"custom_api_pending", u"custom_api", u"mac-custom-api-1", u"自定义 API"};
    case Kind::localRules:
        break;
    }
    return {u"local_rules_pending", u"local_rules", localRulesRouterVersion, u"本机规则"};
}

// The fixed labels keep a space between a Latin word and the Chinese after
// it ("本机 Codex 未完成"); a name put before Chinese text keeps it too.
QString nameBeforeChinese(const QString& name) {
    if (AmbrelLocalization::isEnglish() || name.isEmpty())
        return name;
    const QChar last = name.back();
    return last.unicode() < 0x80 && last.isLetterOrNumber() ? name + u' ' : name;
}

QString engineName(const EngineTraits& engine) {
    return L(QString::fromUtf16(engine.displayName));
}

QString joinedNotes(const QList<std::function<QString()>>& notes) {
    QString joined;
    for (const auto& note : notes)
        joined = joined.isEmpty() ? note() : L(QStringLiteral("%@；%@"), {joined, note()});
    return joined;
}

// The notes of the engines that failed, joined, with what took over.
QString fallbackNotice(const QList<std::function<QString()>>& notes) {
    return L(QStringLiteral("%@，已改用本机规则整理"), {joinedNotes(notes)});
}

bool isPendingRouterMode(const std::optional<QString>& mode) {
    return mode && (*mode == u"local_codex_pending" || *mode == u"custom_api_pending" ||
                    *mode == u"local_rules_pending");
}

// Engine calls block on processes, the network and the coordinators' queues,
// so they get a pool of their own instead of the global one. Never
// destroyed: a pool's destructor waits for every call, and an exit() that
// no quit path came before (the display went) would wait out a request's
// deadline; at quit, settleWorkers() is what waits, and only so long.
QThreadPool& enginePool() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(32);
        return made;
    }();
    return *pool;
}

template <typename R> struct Answer {
    std::optional<R> value;
    std::exception_ptr error;
};

// Runs `work` on the engine pool and `done` on the main thread with its value
// or its error, provided the store still exists. The watcher belongs to the
// store, so a store that is destroyed first never hears the answer.
template <typename R>
void inBackground(AmbrelStore* store, std::function<R()> work, std::function<void(AmbrelStore&, Answer<R>)> done) {
    auto promise = std::make_shared<QPromise<Answer<R>>>();
    auto* watcher = new QFutureWatcher<Answer<R>>(store);
    QPointer<AmbrelStore> weak(store);
    QObject::connect(watcher, &QFutureWatcherBase::finished, store, [weak, watcher, done = std::move(done)] {
        watcher->deleteLater();
        if (!weak || watcher->future().resultCount() == 0)
            return;
        done(*weak, watcher->future().result());
    });
    watcher->setFuture(promise->future());
    enginePool().start([ticket = store->engineWorkTicket(), promise, work = std::move(work)]() mutable {
        promise->start();
        Answer<R> answer;
        try {
            answer.value = work();
        } catch (...) {
            answer.error = std::current_exception();
        }
        promise->addResult(std::move(answer));
        promise->finish();
        // What the call held goes before the store may: then it is done.
        answer = {};
        work = nullptr;
        promise.reset();
        ticket.reset();
    });
}

} // namespace

std::shared_ptr<CaptureCandidateCoordinator> AmbrelStore::coordinator(EngineKind kind) const {
    switch (kind) {
    case EngineKind::localCodex:
        return m_captureCandidateCoordinator;
    case EngineKind::customAPI:
        return m_customAPICoordinator;
    case EngineKind::localRules:
        break;
    }
    return m_localRuleCoordinator;
}

QString AmbrelStore::captureSummary(const QList<CaptureRouteCandidate>& candidates) const {
    qsizetype projects = 0;
    qsizetype tasks = 0;
    for (const CaptureRouteCandidate& candidate : candidates) {
        projects += candidate.type == CaptureCandidateType::project;
        tasks += candidate.type == CaptureCandidateType::task;
    }
    return L(QStringLiteral("已拆成 %@ 个项目和 %@ 个待办，去确认"),
             {QString::number(projects), QString::number(tasks)});
}

void AmbrelStore::beginAsyncParsing(const QUuid& captureID) {
    if (const auto running = m_parsingTasks.constFind(captureID); running != m_parsingTasks.constEnd())
        running->cancel();
    auto parse = std::make_shared<CaptureParse>();
    parse->captureID = captureID;
    m_parsingTasks.insert(captureID, parse->token);
    // Counted from now: an engine that admits a few at a time may keep it
    // waiting long before it says what it does.
    m_parseActivities.insert(captureID, [] { return L(QStringLiteral("正在整理…")); });
    // Starts from the event loop: the caller returns before the parse runs.
    // A timer, not a queued call: queued calls run before the window's
    // layout and paint, so the new row would wait for the parse's start.
    auto* start = new QTimer(this);
    start->setSingleShot(true);
    connect(start, &QTimer::timeout, this, [this, start, parse] {
        start->deleteLater();
        startParse(parse);
    });
    start->start(0);
}

void AmbrelStore::releaseParseEntry(const CaptureParse& parse) {
    // Copies of one token share one stop state; a newer parse of the same
    // capture has a token of its own and keeps its entry.
    const auto entry = m_parsingTasks.constFind(parse.captureID);
    if (entry != m_parsingTasks.constEnd() && entry->stopToken() == parse.token.stopToken()) {
        m_parsingTasks.erase(entry);
        m_parseActivities.remove(parse.captureID);
    }
}

void AmbrelStore::startParse(const std::shared_ptr<CaptureParse>& parse) {
    if (parse->token.isCancelled())
        return;
    const auto found = std::find_if(m_captures.cbegin(), m_captures.cend(),
                                    [&](const AmbrelCapture& c) { return c.id == parse->captureID; });
    if (found == m_captures.cend()) {
        releaseParseEntry(*parse);
        showCaptureActivity();
        return;
    }
    try {
        CaptureWorkflow workflow(*found);
        if (found->status != CaptureStatus::parsing) {
            workflow.beginParsing(Ids::newId(), m_clock->now());
            m_repository->upsert(workflow.capture());
            reload();
        }
        parse->workflow = std::move(workflow);
    } catch (...) {
        failParse(parse, std::current_exception());
        return;
    }

    if (m_launchMode.isSynthetic()) {
        runDemoParse(parse);
        return;
    }
    // The switches as they stand now hold for the whole parse.
    parse->codexAllowed = m_launchMode.allowsLocalCodexExecution() && m_localCodexEnabled;
    parse->customAPIAllowed = m_customAPIEnabled;
    // A new parse tells its own story.
    m_captureEngineNotices.remove(parse->captureID);
    const AmbrelCapture& capture = parse->workflow->capture();
    // An engine stored its candidates before the last parse was interrupted.
    if (isPendingRouterMode(capture.routerMode) && !capture.routeCandidates.isEmpty()) {
        parse->finalCandidates = capture.routeCandidates;
        finishParse(parse);
        return;
    }
    runNextEngine(parse, EngineKind::localCodex);
}

void AmbrelStore::runDemoParse(const std::shared_ptr<CaptureParse>& parse) {
    const QTimeZone zone = ZonedCalendar::shanghai().zone();
    std::shared_ptr<TaskParsingService> parser = m_parser;
    const AmbrelCapture capture = parse->workflow->capture();
    const ParseCancellationToken token = parse->token;
    inBackground<QList<TaskDraft>>(
        this, [parser, capture, zone, token] { return parser->parse(capture, zone, token); },
        [parse](AmbrelStore& store, Answer<QList<TaskDraft>> answer) {
            if (parse->token.isCancelled())
                return;
            if (answer.error) {
                store.failParse(parse, answer.error);
                return;
            }
            try {
                CaptureWorkflow workflow = *parse->workflow;
                workflow.receiveDrafts(*answer.value, store.m_clock->now());
                store.m_repository->upsert(workflow.capture());
                store.reload();
            } catch (...) {
                store.failParse(parse, std::current_exception());
                return;
            }
            store.settleParse(*parse, [] { return L(QStringLiteral("规则整理已完成，去确认")); });
        });
}

void AmbrelStore::runNextEngine(const std::shared_ptr<CaptureParse>& parse, EngineKind kind) {
    switch (kind) {
    case EngineKind::localCodex:
        if (!parse->codexAllowed) {
            runNextEngine(parse, EngineKind::customAPI);
            return;
        }
        break;
    case EngineKind::customAPI:
        if (parse->finalCandidates || !parse->customAPIAllowed) {
            runNextEngine(parse, EngineKind::localRules);
            return;
        }
        break;
    case EngineKind::localRules:
        if (parse->finalCandidates) {
            finishParse(parse);
            return;
        }
        // Which engines failed and why, before the rules take over.
        if (!parse->failureNotes.isEmpty())
            showParseActivity(*parse, [notes = parse->failureNotes] { return fallbackNotice(notes); });
        break;
    }
    resolveWithLocalEngine(parse, kind, [parse, kind](AmbrelStore& store, const EngineOutcome& outcome) {
        store.applyEngineOutcome(parse, kind, outcome);
    });
}

void AmbrelStore::applyEngineOutcome(const std::shared_ptr<CaptureParse>& parse, EngineKind kind,
                                     const EngineOutcome& outcome) {
    switch (outcome.kind) {
    case EngineOutcome::Kind::candidates:
        parse->finalCandidates = outcome.candidates;
        parse->workflow = outcome.workflow;
        parse->answeredBy = kind;
        break;
    case EngineOutcome::Kind::failed:
        if (kind != EngineKind::localRules && outcome.note) {
            parse->failureNotes.append(outcome.note);
            // Until the next engine starts, the line says why this one stopped
            // instead of naming it as if it still ran.
            showParseActivity(*parse, outcome.note);
        }
        break;
    case EngineOutcome::Kind::clarificationPending:
        settleParse(*parse);
        return;
    case EngineOutcome::Kind::cancelled:
        return;
    case EngineOutcome::Kind::skipped:
        break;
    }
    if (kind == EngineKind::localRules)
        finishParse(parse);
    else
        runNextEngine(parse, kind == EngineKind::localCodex ? EngineKind::customAPI : EngineKind::localRules);
}

void AmbrelStore::resolveWithLocalEngine(const std::shared_ptr<CaptureParse>& parse, EngineKind kind,
                                         std::function<void(AmbrelStore&, const EngineOutcome&)> done) {
    if (kind != EngineKind::customAPI) {
        askEngine(parse, kind, std::move(done));
        return;
    }
    // The model endpoint is asked first whether it is configured; that reads
    // the keychain, so it runs on a worker too.
    std::shared_ptr<CaptureCandidateCoordinator> engine = coordinator(kind);
    const ParseCancellationToken token = parse->token;
    inBackground<CaptureCandidateProviderAvailability>(
        this, [engine, token] { return engine->availability(token); },
        [parse, kind, done](AmbrelStore& store, Answer<CaptureCandidateProviderAvailability> answer) {
            if (parse->token.isCancelled())
                done(store, EngineOutcome::of(EngineOutcome::Kind::cancelled));
            else if (answer.value != CaptureCandidateProviderAvailability::available && store.m_keyringGate->isLocked())
                // Skipped for a reason the user can act on: the fallback line says it.
                done(store, EngineOutcome::failedBecause(traits(kind).displayName, [] {
                         return L(QStringLiteral("系统密钥环已锁定，未能使用"));
                     }));
            else if (answer.value != CaptureCandidateProviderAvailability::available)
                done(store, EngineOutcome::of(EngineOutcome::Kind::skipped));
            else
                store.askEngine(parse, kind, done);
        });
}

void AmbrelStore::askEngine(const std::shared_ptr<CaptureParse>& parse, EngineKind kind,
                            std::function<void(AmbrelStore&, const EngineOutcome&)> done) {
    const EngineTraits engine = traits(kind);
    const std::function<QString()> working = [engine] {
        return L(QStringLiteral("正在用%@整理"), {nameBeforeChinese(engineName(engine))});
    };
    const AmbrelCapture capture = parse->workflow->capture();
    const bool usesMemory = kind == EngineKind::localCodex && m_localCodexMemoryEnabled;
    const auto show = [this, parse](std::function<QString()> wording) { showParseActivity(*parse, std::move(wording)); };

    if (usesMemory)
        show([] { return L(QStringLiteral("正在读取相关本机记忆…")); });
    else
        show(working);
    QList<CodexMemoryExcerpt> excerpts;
    if (usesMemory)
        excerpts = CodexMemoryContextProvider().relevantExcerpts(capture.rawText);
    if (excerpts.isEmpty())
        show(working);
    else
        show([read = QString::number(excerpts.size())] {
            return L(QStringLiteral("已读取 %@ 条相关本机记忆，正在整理"), {read});
        });

    std::shared_ptr<CaptureCandidateCoordinator> coordinatorOfEngine = coordinator(kind);
    const ParseCancellationToken token = parse->token;
    // The lists are shared, not copied; their titles are read on the worker,
    // as thousands of projects would cost this turn more than the rest.
    inBackground<CaptureCandidateProviderResult>(
        this,
        [coordinatorOfEngine, capture, projectList = m_projects, goalList = m_goals, excerpts, token] {
            QMap<QUuid, QString> projects;
            for (const AmbrelProject& project : projectList)
                projects.insert(project.id, project.title);
            QMap<QUuid, QString> goals;
            for (const AmbrelGoal& goal : goalList)
                goals.insert(goal.id, goal.title);
            // Relative times in the text refer to when it was captured.
            const CaptureCandidateProviderContext context(projects, goals, excerpts, capture.createdAt,
                                                          QStringLiteral("Asia/Shanghai"));
            return coordinatorOfEngine->resolve(capture, context, capture.clarificationAnswers,
                                                capture.clarificationRound, token);
        },
        [parse, kind, engine, done](AmbrelStore& store, Answer<CaptureCandidateProviderResult> answer) {
            // A cancelled parse ignores the answer and the error alike.
            if (parse->token.isCancelled()) {
                done(store, EngineOutcome::of(EngineOutcome::Kind::cancelled));
                return;
            }
            EngineOutcome outcome;
            std::exception_ptr failure = answer.error;
            if (!failure) {
                try {
                    const CaptureCandidateProviderResult& result = *answer.value;
                    const QDateTime now = store.m_clock->now();
                    if (!result.isClarification()) {
                        if (result.candidateList().isEmpty()) {
                            outcome = EngineOutcome::failedBecause(engine.displayName,
                                                                   [] { return L(QStringLiteral("没有给出结果")); });
                        } else {
                            AmbrelCapture held = parse->workflow->capture();
                            held.routeCandidates = result.candidateList();
                            held.routerVersion = QString::fromUtf16(engine.routerVersion);
                            held.routerMode = QString::fromUtf16(engine.routerModePending);
                            held.modelStatus = QStringLiteral("generated");
                            held.updatedAt = now;
                            store.m_repository->upsert(held);
                            outcome.kind = EngineOutcome::Kind::candidates;
                            outcome.candidates = held.routeCandidates;
                            outcome.workflow = CaptureWorkflow(held);
                            // No reload here: the parse finishes in this same
                            // turn (finishParse, or failParse when it cannot),
                            // and its reload shows the capture once.
                            if (kind == EngineKind::localCodex) {
                                // A run's own outcome is newer than any status check still out.
                                ++store.m_localCodexStatusTurn;
                                store.setStatusText(store.m_localCodexStatusLabel,
                                                    [] { return L(QStringLiteral("本机 Codex（ChatGPT 订阅）可用")); },
                                                    &AmbrelStore::localCodexStatusLabelChanged);
                            }
                        }
                    } else {
                        const qint64 round = parse->workflow->capture().clarificationRound + 1;
                        if (round > 2) {
                            outcome = EngineOutcome::failedBecause(
                                engine.displayName, [] { return L(QStringLiteral("两轮补充后仍无法确定")); });
                        } else {
                            CaptureWorkflow workflow = *parse->workflow;
                            workflow.requestClarification(result.questions(), round, now);
                            AmbrelCapture asking = workflow.capture();
                            asking.routerMode = QString::fromUtf16(engine.routerModeClarifying);
                            asking.modelStatus = QStringLiteral("needs_clarification");
                            const ChangeBatch batch(store);
                            store.m_repository->upsert(asking);
                            store.reload();
                            store.setSelectedSection(AmbrelSection::inbox);
                            store.setSelectedEntity(AmbrelEntitySelection::capture(parse->captureID));
                            store.showParseActivity(
                                *parse, [asked = QString::number(result.questions().size())] {
                                    return L(QStringLiteral("需要补充 %@ 个问题，再继续整理"), {asked});
                                });
                            outcome = EngineOutcome::of(EngineOutcome::Kind::clarificationPending);
                        }
                    }
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            if (failure) {
                // Worded whenever shown, so it follows the language.
                const auto reason = [failure, deadline = store.m_modelEndpointDeadline] {
                    return EngineFailureReason::of(failure, deadline);
                };
                if (kind == EngineKind::localCodex) {
                    ++store.m_localCodexStatusTurn;
                    store.sayLocalCodexUnusable(reason, true);
                }
                // No Codex installed, or never signed in: Settings' status
                // says so once; every capture's result naming it would only
                // be noise. The capture still records the engine that split it.
                outcome = kind == EngineKind::localCodex && EngineFailureReason::isNeverSetUp(failure)
                              ? EngineOutcome::of(EngineOutcome::Kind::skipped)
                              : EngineOutcome::failedBecause(engine.displayName, reason);
            }
            done(store, outcome);
        });
}

void AmbrelStore::finishParse(const std::shared_ptr<CaptureParse>& parse) {
    const ChangeBatch batch(*this);
    try {
        if (!parse->finalCandidates || parse->finalCandidates->isEmpty())
            throw CaptureTransitionError(CaptureTransitionError::emptyRouteCandidates);
        if (parse->token.isCancelled()) {
            // What an engine stored before the cancel still shows.
            reload();
            return;
        }
        // Re-read: the record may have changed while the engines worked.
        std::optional<AmbrelCapture> current;
        {
            // Read as const and let go before the write: a loop over the
            // shared list, or a write while it is held, would copy it whole.
            const QList<AmbrelCapture> captures = m_repository->fetchCaptures();
            for (const AmbrelCapture& capture : captures)
                if (capture.id == parse->captureID) {
                    current = capture;
                    break;
                }
        }
        CaptureWorkflow workflow(current ? *current : parse->workflow->capture());
        const QString routerVersion =
            workflow.capture().routerVersion.value_or(QString::fromUtf16(localRulesRouterVersion));
        workflow.receiveRouteCandidates(*parse->finalCandidates, routerVersion, m_clock->now());
        m_repository->upsert(workflow.capture());
        // Before the reload that builds the capture's row: the row reads it.
        noteEnginesThatFailed(*parse);
        reload();
    } catch (...) {
        m_captureEngineNotices.remove(parse->captureID);
        failParse(parse, std::current_exception());
        return;
    }
    std::function<QString()> summary = [this, candidates = *parse->finalCandidates,
                                        notice = m_captureEngineNotices.value(parse->captureID)] {
        const QString split = captureSummary(candidates);
        return notice ? L(QStringLiteral("%@。%@"), {notice(), split}) : split;
    };
    setSelectedEntity(AmbrelEntitySelection::capture(parse->captureID));
    settleParse(*parse, std::move(summary));
}

void AmbrelStore::noteEnginesThatFailed(const CaptureParse& parse) {
    m_captureEngineNotices.remove(parse.captureID);
    if (parse.failureNotes.isEmpty() || !parse.answeredBy)
        return;
    // The line and the capture's row keep saying which engines failed and
    // why, and what split the capture after them.
    const auto notes = parse.failureNotes;
    if (*parse.answeredBy == EngineKind::localRules) {
        m_captureEngineNotices.insert(parse.captureID, [notes] { return fallbackNotice(notes); });
        return;
    }
    const EngineTraits engine = traits(*parse.answeredBy);
    m_captureEngineNotices.insert(parse.captureID, [notes, engine] {
        return L(QStringLiteral("%@，已改用%@整理"), {joinedNotes(notes), nameBeforeChinese(engineName(engine))});
    });
}

void AmbrelStore::showParseActivity(const CaptureParse& parse, std::function<QString()> wording) {
    if (parse.token.isCancelled())
        return;
    m_parseActivities.insert(parse.captureID, std::move(wording));
    showCaptureActivity();
}

void AmbrelStore::settleParse(const CaptureParse& parse, std::function<QString()> ending) {
    if (!ending)
        ending = m_parseActivities.value(parse.captureID);
    releaseParseEntry(parse);
    showCaptureActivity(std::move(ending));
}

void AmbrelStore::showCaptureActivity(std::function<QString()> ending) {
    // Only parses still at work speak: one says what it does, several how
    // many there are (those waiting their turn too). A finished one has its
    // say only when none is left.
    if (m_parseActivities.size() == 1) {
        setCaptureActivity(*m_parseActivities.constBegin(), true);
    } else if (m_parseActivities.size() > 1) {
        setCaptureActivity(
            [count = QString::number(m_parseActivities.size())] {
                return L(QStringLiteral("正在整理 %@ 条记录…"), {count});
            },
            true);
    } else if (ending) {
        setCaptureActivity(std::move(ending), false);
    } else if (m_captureActivityIsProgress) {
        // Progress of parses that are gone would stand as if they still ran.
        clearCaptureActivity();
    }
}

void AmbrelStore::setCaptureActivity(std::function<QString()> wording, bool progress, bool anew) {
    if (anew)
        clearCaptureActivity();
    const bool settled = m_captureActivityIsProgress && !progress;
    m_captureActivityWording = std::move(wording);
    m_captureActivityIsProgress = progress;
    const std::optional<QString> text = m_captureActivityWording();
    if (text != m_captureActivityLabel) {
        m_captureActivityLabel = text;
        emit captureActivityLabelChanged();
    } else if (settled) {
        // The same words now tell an outcome, which is heard.
        emit captureActivityLabelChanged();
    }
}

void AmbrelStore::clearCaptureActivity() {
    m_captureActivityWording = nullptr;
    m_captureActivityIsProgress = false;
    assign(m_captureActivityLabel, std::optional<QString>(), &AmbrelStore::captureActivityLabelChanged);
}

void AmbrelStore::failParse(const std::shared_ptr<CaptureParse>& parse, std::exception_ptr error) {
    // A cancelled parse leaves everything to the newer one (or to nobody).
    if (parse->token.isCancelled())
        return;
    try {
        std::rethrow_exception(error);
    } catch (const ParseCancelledError&) {
        return;
    } catch (...) {
    }
    try {
        std::optional<AmbrelCapture> parsing;
        {
            const QList<AmbrelCapture> captures = m_repository->fetchCaptures();
            for (const AmbrelCapture& capture : captures)
                if (capture.id == parse->captureID) {
                    if (capture.status == CaptureStatus::parsing)
                        parsing = capture;
                    break;
                }
        }
        if (parsing) {
            CaptureWorkflow workflow(*parsing);
            workflow.fail(QStringLiteral("PARSER_FAILED"), m_clock->now());
            m_repository->upsert(workflow.capture());
        }
    } catch (...) {
        // The messages below are shown all the same; the raw text stays stored.
    }
    // In memory, or while its write has not landed, nothing was saved: say
    // where the record is instead.
    const bool inMemory = m_runsInMemory || captureSaveState(parse->captureID) != SaveState::saved;
    setErrorMessage(inMemory ? L(QStringLiteral("整理失败，原始记录仍保留在本次运行的内存中。"))
                             : L(QStringLiteral("整理失败，原始记录仍已保存。")));
    reload();
    settleParse(*parse, [inMemory] {
        return inMemory ? L(QStringLiteral("整理失败，原始记录仍在本次运行的内存中"))
                        : L(QStringLiteral("整理失败，原始记录已安全保存"));
    });
}

bool AmbrelStore::settleWorkers(QDeadlineTimer deadline) {
    const auto left = [&] { return int(std::max<qint64>(0, deadline.remainingTime())); };
    const bool engines = enginePool().waitForDone(left());
    // Scans, keychain reads and connection tests run on the global pool.
    const bool others = QThreadPool::globalInstance()->waitForDone(left());
    return engines && others;
}
