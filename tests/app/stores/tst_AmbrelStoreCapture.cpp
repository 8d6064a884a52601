/*
 * Drives a real store through the life of a capture and checks three things together: the state in
 * memory, the status line and the data file read back. Text set in the composer is submitted,
 * split by an engine on another thread, perhaps clarified by questions, then reviewed and
 * confirmed into projects, tasks and records. Engines are tried in order, local Codex, then the
 * custom API, then the on-device rules, so the router version stored with a capture tells which
 * one split it. Each test builds its own fixture and scripts engine answers, write failures or
 * keyring state before the step that meets them. Parsing and saving run in the background, so a
 * test waits for the parse or polls a label before it reads a result. The interface language is
 * shared by the whole process and is put back after each test.
 */
#include "engines/MemorySecretStore.h"
#include "CaptureFixture.h"
#include "capture/CaptureWorkflow.h"
#include "language/AmbrelLanguage.h"
#include "language/Localization.h"
#include "repository/FileAmbrelRepository.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <atomic>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;
using namespace PlanFixtures;

namespace {

// Also serves as the evidence in most scripted plans. A plan whose evidence is not a contiguous
// part of the capture's text is refused, so a capture answered with such a plan has to contain
// this string.
const QString quoteText = u"给客户发报价"_s;

// A project and a task that belongs to it.
// The status line's summary of a split capture.
QString summaryOf(const AmbrelCapture& capture) {
    // Other kinds of candidate are left out of both counts: a project, a task and a note still
    // read as 1 project and 1 task.
    qsizetype projects = 0, tasks = 0;
    for (const CaptureRouteCandidate& c : capture.routeCandidates) {
        // The comparison yields a bool, which adds 1 on a match and 0 otherwise.
        projects += c.type == CaptureCandidateType::project;
        tasks += c.type == CaptureCandidateType::task;
    }
    // The wording has to match the store's Chinese summary exactly, since fallback() compares the
    // whole status line with it. It holds for the Chinese interface alone.
    return u"已拆成 %1 个项目和 %2 个待办，去确认"_s.arg(projects).arg(tasks);
}

// The smallest plan with a link in it: the task names its project by the plan's own reference
// "p1", not by an identifier, and the store has to turn that into a real projectID. Both objects
// cite quoteText, so the plan passes validation for that text, or for a longer one that contains
// it.
CodexCapturePlan projectPlan() {
    CodexObjectPlan send = task(u"t1"_s, u"发报价"_s, quoteText);
    send.newProjectRef = u"p1"_s;
    return plan({project(u"p1"_s, u"客户报价"_s, quoteText)}, {send});
}

// A plan that asks one question and proposes no objects. The id is the key under which the user's
// answer is sent back, so each round in a test uses a new one.
CodexCapturePlan questionPlan(const QString& id) {
    return CodexCapturePlan(true, {CodexClarificationQuestion(id, u"哪位客户？"_s, u"决定项目"_s)}, {}, {});
}

// Keeps the list's order, so comparing with a QStringList also checks the order of the candidates.
QStringList titlesOf(const QList<CaptureRouteCandidate>& candidates) {
    QStringList titles;
    for (const CaptureRouteCandidate& c : candidates)
        titles.append(c.title);
    return titles;
}

// Builds a candidate that can be confirmed as it stands, if its type can be: a project gets an
// outcome and a waiting item gets someone to wait for, since a blank in either is refused. Rows
// that test a limit start from this and spoil a single field.
CaptureRouteCandidate candidate(CaptureCandidateType type, const QString& title) {
    CaptureRouteCandidate c(type, title, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.9, title);
    // Each group of fields is filled for its own type and left empty for the others. Tests that
    // write through projectFields, waitingFields or taskFields count on the group being there.
    if (type == CaptureCandidateType::project)
        c.projectFields = CaptureProjectFields(u"按时交付"_s);
    if (type == CaptureCandidateType::task)
        c.taskFields = CaptureTaskFields();
    if (type == CaptureCandidateType::waiting)
        c.waitingFields = CaptureWaitingFields(u"客户"_s, std::nullopt);
    return c;
}

// Makes count candidates of one type, titled 第 1 项, 第 2 项 and so on. The project is given to all
// but projects, because a list with two or more other items is confirmable only if each of them
// names a project; without it a row meant to test the count would fail for another reason.
QList<CaptureRouteCandidate> several(CaptureCandidateType type, int count,
                                     std::optional<QUuid> projectID = {}) {
    QList<CaptureRouteCandidate> list;
    for (int i = 0; i < count; ++i) {
        list.append(candidate(type, u"第 %1 项"_s.arg(i + 1)));
        if (type != CaptureCandidateType::project)
            list.last().projectID = projectID;
    }
    return list;
}

// Stands in for an engine that does not heed cancellation: each call waits
// until the test opens the gate once, then gives the next scripted answer.
class GatedProvider final : public CaptureCandidateProvider {
public:
    // Saying available at once means that a parse goes straight on to provideCandidates, where the
    // gate is.
    CaptureCandidateProviderAvailability availability(const ParseCancellationToken&) override {
        return CaptureCandidateProviderAvailability::available;
    }
    CaptureCandidateProviderResult provideCandidates(const AmbrelCapture&,
                                                     const CaptureCandidateProviderContext&,
                                                     const QMap<QString, QString>& answers, qint64,
                                                     const ParseCancellationToken&) override {
        {
            // The lock ends with this block, before the wait at the gate. Held any longer, it
            // would block answersSeen() and answerNext() on the test's thread for as long as the
            // call is waiting.
            std::lock_guard lock(m_mutex);
            m_answersSeen.append(answers);
        }
        // Released after the answers are recorded, so once waitEntered() returns true the test can
        // read what this call was given.
        entered.release();
        // One permit lets one call through. A permit may be released before the call arrives, as
        // newerAnswersLeaveOneParse does, and then the call does not stop here.
        gate.acquire();
        std::lock_guard lock(m_mutex);
        // Results go out in the order in which calls pass the gate. The list must not be empty by
        // then, so a test queues an answer with answerNext() for each call it lets through.
        return m_results.takeFirst();
    }
    void answerNext(const CaptureCandidateProviderResult& result) {
        std::lock_guard lock(m_mutex);
        m_results.append(result);
    }
    QList<QMap<QString, QString>> answersSeen() const {
        std::lock_guard lock(m_mutex);
        return m_answersSeen;
    }
    // Waits, with the event loop running, until a call has reached the engine.
    bool waitEntered() {
        // A successful tryAcquire uses up the permit, so each wait stands for one new call. A call
        // that the test did not wait for leaves its permit behind and would satisfy the next wait
        // too early. Polling, rather than a blocking acquire, keeps the store's own events running
        // meanwhile.
        return QTest::qWaitFor([this] { return entered.tryAcquire(); }, 5000);
    }

    // The two semaphores work in opposite directions: the engine's thread releases entered and the
    // test takes it, while the test releases gate and the engine's thread takes it.
    QSemaphore entered;
    QSemaphore gate;

private:
    // Guards both lists, which the engine's thread and the test's thread use. It is mutable so
    // that the const answersSeen() can lock it.
    mutable std::mutex m_mutex;
    QList<CaptureCandidateProviderResult> m_results;
    QList<QMap<QString, QString>> m_answersSeen;
};

// An engine that heeds cancellation but takes a moment to wind down, as an
// agent does between its SIGTERM and its end. Counts the calls still running
// in a count it shares with the test (the engine itself goes with its store).
class WindingDownProvider final : public CaptureCandidateProvider {
public:
    explicit WindingDownProvider(std::shared_ptr<std::atomic<int>> running) : m_running(std::move(running)) {}
    CaptureCandidateProviderAvailability availability(const ParseCancellationToken& cancellation) override {
        // Counted on the way in and taken off as the last act before returning, so a count of zero
        // after a call has started means that the call has finished its work.
        ++*m_running;
        // There is no other way out of this loop: without a cancellation the call runs for ever,
        // and a store that waited for it without cancelling first would hang.
        while (!cancellation.isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Long enough to be seen: a store that cancelled its calls and did not wait would be gone
        // while the count still stood above zero.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        --*m_running;
        return CaptureCandidateProviderAvailability::unavailable;
    }
    CaptureCandidateProviderResult provideCandidates(const AmbrelCapture&, const CaptureCandidateProviderContext&,
                                                     const QMap<QString, QString>&, qint64,
                                                     const ParseCancellationToken&) override {
        // The engine has just called itself unavailable, so being asked for candidates after that
        // is an error in the order of calls.
        throw std::runtime_error("never asked");
    }

private:
    std::shared_ptr<std::atomic<int>> m_running;
};

// Projects a reviewed list may name: one the store holds and one in its trash.
struct KnownProjects {
    // Identifiers made afresh for each fixture, which is why rows cannot hold them and receive
    // this struct when they run.
    QUuid live;
    QUuid deleted;
};

} // namespace

using ReviewedList = std::function<QList<CaptureRouteCandidate>(const KnownProjects&)>;
// Lets QFETCH carry the type through a QVariant. A row holds a function and not a finished list
// because data rows are made before the test has a fixture, and so before the projects it names
// exist.
Q_DECLARE_METATYPE(ReviewedList)
Q_DECLARE_METATYPE(ScriptedReply)

class TestAmbrelStoreCapture : public QObject {
    Q_OBJECT

    // A capture waiting for review with these candidates, stored directly.
    QUuid reviewCapture(CaptureFixture& f, const QList<CaptureRouteCandidate>& candidates,
                        const QString& rawText = quoteText) {
        // Goes round the engines: the capture is given its status and candidates by hand and
        // written to the repository, so a confirmation test does not depend on how a split turns
        // out.
        AmbrelCapture c = AmbrelCapture::received(AmbrelStoreTestAccess::stage(*f.store).id, rawText,
                                                  TaskSource::macText, anchor, anchor);
        c.status = CaptureStatus::needsReview;
        c.routeCandidates = candidates;
        f.repository().upsert(c);
        // The write went to the repository behind the store's back. The store has to read it again
        // before it can confirm or select the capture.
        f.store->reload();
        return c.id;
    }

    // Stores a project in the current stage. With deleted set, its deletion time is the anchor
    // instead of empty, which puts it in the trash while its record stays in the repository.
    AmbrelProject storedProject(CaptureFixture& f, const QString& title, bool deleted = false) {
        AmbrelProject p(Ids::newId(), AmbrelStoreTestAccess::ownerID(*f.store),
                        AmbrelStoreTestAccess::stage(*f.store).id, std::nullopt, title, u"按时交付"_s,
                        ProjectStatus::active, ProjectHealth::onTrack, ProjectHealthSource::user,
                        std::nullopt, 1, deleted ? std::optional(anchor) : std::nullopt, anchor, anchor);
        f.repository().upsert(p);
        f.store->reload();
        return p;
    }

private slots:
    // Qt Test runs this after each test and each data row, also after one that failed half way. A
    // test that switched to English therefore cannot change the Chinese labels the next one
    // expects.
    void cleanup() { AmbrelLocalization::setPreference(AppLanguage::chinese, false); }

    // The rules alone: submit, parse, confirm, and the data file read back.
    void rulesSplitAndConfirm() {
        CaptureFixture f;
        QStringList labels;
        // "Saved" only once the file holds the capture.
        bool savedTrue = true;
        // The file is read inside the signal, at the very moment the label changes. A look at the
        // end of the test could not tell a label that came before the write from one that came
        // after it. savedTrue can go from true to false but not back, so one early label is enough
        // to fail.
        connect(f.store.get(), &AmbrelStore::captureActivityLabelChanged, this, [&] {
            labels.append(f.store->captureActivityLabel().value_or(QString()));
            if (labels.last() == u"已安全保存"_s)
                savedTrue = savedTrue && fileBytes(f.dataFile()).contains("明天下午三点给客户发报价");
        });
        // The two leading spaces and the line break at the end are there to be trimmed; the stored
        // rawText is compared without them below.
        const QUuid id = f.submit(u"  明天下午三点给客户发报价\n"_s);
        QVERIFY(!id.isNull());
        QCOMPARE(f.store->composerText(), QString());
        QVERIFY2(savedTrue, qPrintable(labels.join(u" | "_s)));
        QCOMPARE(labels.last(), u"已拆成 0 个项目和 1 个待办，去确认"_s);
        // Only the rules were asked: nothing failed, so nothing is said about it.
        QVERIFY(!f.store->captureEngineNotice(id));

        const QJsonObject stored = f.fileCapture(id);
        QCOMPARE(stored.value("rawText").toString(), u"明天下午三点给客户发报价"_s);
        QCOMPARE(stored.value("status").toString(), u"needs_review"_s);
        QCOMPARE(stored.value("routerVersion").toString(), u"mac-local-rules-1"_s);
        QCOMPARE(stored.value("routerMode").toString(), u"local_rules_pending"_s);
        // In live mode a finished split also selects the capture, so the user lands on what needs
        // review.
        QCOMPARE(f.store->selectedEntity(), std::optional(AmbrelEntitySelection::capture(id)));
        QVERIFY(!f.store->errorMessage());

        const AmbrelCapture reviewed = f.capture(id);
        QVERIFY(f.store->canConfirmCapture(reviewed));
        f.store->confirm(id);
        QVERIFY(!f.store->errorMessage());
        // Said once the file holds it.
        QVERIFY(f.store->captureActivityLabel() != std::optional(u"已确认入库"_s));
        QTRY_COMPARE(f.store->captureActivityLabel(), std::optional(u"已确认入库"_s));
        QVERIFY(!f.store->saving());
        const QJsonArray tasks = f.fileArray("tasks");
        QCOMPARE(tasks.size(), 1);
        // A confirmed candidate hands its own identifier to the object made from it. That is what
        // lets a repeated confirmation recognise an object that is already stored.
        QCOMPARE(tasks[0].toObject().value("id").toString(), Ids::text(reviewed.routeCandidates[0].id));
        QCOMPARE(f.fileCapture(id).value("status").toString(), u"committed"_s);
        QCOMPARE(f.capture(id).committedObjectRefs,
                 QList{AmbrelObjectReference(AmbrelObjectType::task, reviewed.routeCandidates[0].id)});

        // A second click finds the capture committed and writes nothing.
        const QByteArray before = f.bytes();
        // Both forms are tried, the one that uses the stored candidates and the one that is given
        // a list. Comparing the bytes of the whole file shows that not even a time stamp moved.
        f.store->confirm(id);
        f.store->confirm(id, reviewed.routeCandidates);
        QCOMPARE(f.bytes(), before);
        QVERIFY(!f.store->errorMessage());
    }

    void submissionLimits_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("message");
        // Blank input is ignored without a message, while text that is too long is refused with
        // one. Neither stores a capture.
        QTest::newRow("blank") << u" \n\t "_s << false << false;
        // The limit is applied to the trimmed text: 2 spaces, 4000 characters and a line break are
        // 4003 in all, but 4000 count.
        QTest::newRow("4000 after trimming") << (u"  "_s + QString(4000, u'字') + u"\n"_s) << true << false;
        QTest::newRow("4001") << QString(4001, u'字') << false << true;
    }
    void submissionLimits() {
        QFETCH(QString, text);
        QFETCH(bool, stored);
        QFETCH(bool, message);
        CaptureFixture f;
        f.store->setComposerText(text);
        f.store->submitCapture();
        QCOMPARE(f.store->captures().size(), stored ? 1 : 0);
        // The composer is emptied when a capture was stored and keeps exactly what was typed when
        // it was not, spaces included, so the user can shorten it and try again.
        QCOMPARE(f.store->composerText(), stored ? QString() : text);
        QCOMPARE(f.store->errorMessage().value_or(QString()).startsWith(u"记录失败："_s), message);
        QCOMPARE(f.fileArray("captures").size(), stored ? 1 : 0);
        if (stored)
            QVERIFY(f.waitForParse(f.store->captures().first().id));
    }

    // A write that fails on its thread keeps the capture in memory, says so
    // and never "saved"; the next write that can carries it, once. Refused
    // at once while the folder is known not to take saves, the text stays in
    // the composer and no capture in memory, so trying again stores one.
    void failedSubmissionLosesNothing() {
        CaptureFixture f;
        // Writes fail before the folder is known to be bad, so this first submission is accepted
        // and its save fails later. The second one, further down, meets a folder already known to
        // refuse saves and is turned away at once.
        f.failWrites();
        f.store->setComposerText(quoteText);
        f.store->submitCapture();
        QCOMPARE(f.store->captures().size(), 1);
        const QUuid kept = f.store->captures().first().id;
        // Said by the folder's notice (the split's own outcome may take the
        // message line after it).
        QTRY_COMPARE(f.store->captureSaveState(kept), SaveState::failed);
        QVERIFY(f.store->dataFolderNotice());
        QVERIFY(!f.store->captureActivityLabel().value_or(QString()).contains(u"已安全保存"_s));
        QVERIFY(f.waitForParse(kept));
        // The file does not hold this capture. Reading the repository again must not drop it from
        // memory, or the user's text would be lost.
        f.store->reload();
        QCOMPARE(f.store->captures().size(), 1);

        // Clears what the first submission may have left, so that an error seen below comes from
        // the second one.
        f.store->setErrorMessage(std::nullopt);
        f.store->setComposerText(quoteText);
        f.store->submitCapture();
        // The refusal may be told by the error line or by the folder's notice, and either one
        // counts.
        QVERIFY(f.store->errorMessage().value_or(QString()).startsWith(u"记录失败："_s) ||
                f.store->dataFolderNotice().value_or(QString()).startsWith(u"刚才的更改没有保存"_s));
        QCOMPARE(f.store->composerText(), quoteText);
        QCOMPARE(f.store->captures().size(), 1);

        f.restoreWrites();
        f.submit(quoteText);
        QCOMPARE(f.store->captures().size(), 2);
        // Picks whichever of the two is not the kept one, so the test does not depend on how the
        // list is sorted: if the kept capture stands at 0 the new one is at 1, otherwise it is at
        // 0.
        const QUuid id = f.store->captures().at(f.store->captures().at(0).id == kept ? 1 : 0).id;
        QVERIFY(f.waitForParse(id));
        // One good save carries both: the capture that failed earlier and the new one, each once.
        QCOMPARE(f.fileArray("captures").size(), 2);
        QTRY_COMPARE(f.store->captureSaveState(kept), SaveState::saved);
        QCOMPARE(f.store->captureSaveState(id), SaveState::saved);
        QCOMPARE(f.capture(id).status, CaptureStatus::needsReview);
    }

    void memoryModeSaysSo_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("label");
        QTest::newRow("chinese") << int(AppLanguage::chinese) << u"已记录，仅保存在本次运行的内存中"_s;
        QTest::newRow("english") << int(AppLanguage::english)
                                 << u"Recorded — kept only in memory for this run"_s;
    }
    void memoryModeSaysSo() {
        QFETCH(int, language);
        QFETCH(QString, label);
        // Set before the store is built and the text submitted, so the label is worded in this
        // language from the start.
        AmbrelLocalization::setPreference(AppLanguage(language), false);
        QTemporaryDir dir;
        // The data file exists but cannot be read as JSON. The store must then run in memory and
        // leave the file alone, which the last check of the test proves byte for byte.
        const QString path = dir.path() + u"/ambrel-v1.json"_s;
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not json");
        broken.close();
        AmbrelStoreServices services;
        // Never the system keyring: a live store reads it at start, and a test
        // without a session bus could wait on it.
        services.secrets = std::make_shared<MemorySecretStore>();
        services.settings = std::make_shared<MemorySettings>();
        // With both engines switched off the rules do the split, so the test needs neither a Codex
        // nor a server.
        services.settings->setValue(u"localCodexCaptureEnabled"_s, false);
        services.settings->setValue(u"customAPICaptureEnabled"_s, false);
        services.clock = std::make_shared<FixedClock>(anchor);
        services.dataFileLocation = path;
        services.arguments = QStringList{u"ambrel"_s};
        AmbrelStore store(nullptr, AmbrelLaunchMode::live, nullptr, services);
        QVERIFY(store.runsInMemory());
        store.setComposerText(quoteText);
        store.submitCapture();
        QCOMPARE(store.captureActivityLabel(), std::optional(label));
        const QUuid id = store.captures().first().id;
        // The split still runs on after the label is checked. Waiting for it means that the file
        // is compared once all the work on the capture is done.
        QVERIFY(QTest::qWaitFor([&] { return !store.isParsing(id); }, 15000));
        QCOMPARE(fileBytes(path), QByteArray("not json"));
    }

    // The model endpoint splits into a project and its task; both reach the
    // data file, linked, under the candidates' identifiers.
    void modelEndpointSplitAndConfirm() {
        // The first argument switches local Codex on, the second the custom API. Here the endpoint
        // is the first engine in line, and the single request checked below shows that it was
        // asked once.
        CaptureFixture f(false, true);
        f.modelAnswers(projectPlan());
        const QUuid id = f.submit(quoteText);
        const AmbrelCapture reviewed = f.capture(id);
        QCOMPARE(reviewed.status, CaptureStatus::needsReview);
        QCOMPARE(reviewed.routerMode, std::optional(u"custom_api_pending"_s));
        QCOMPARE(reviewed.routerVersion, std::optional(u"mac-custom-api-1"_s));
        QCOMPARE(reviewed.modelStatus, std::optional(u"generated"_s));
        QCOMPARE(f.store->captureActivityLabel(), std::optional(u"已拆成 1 个项目和 1 个待办，去确认"_s));
        QCOMPARE(f.server.requests().size(), 1);

        // The candidates go back unchanged, as when a user confirms a review without editing it.
        f.store->confirm(id, reviewed.routeCandidates);
        QVERIFY(!f.store->errorMessage());
        const QJsonArray projects = f.fileArray("projects");
        const QJsonArray tasks = f.fileArray("tasks");
        QCOMPARE(projects.size(), 1);
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(projects[0].toObject().value("title").toString(), u"客户报价"_s);
        // The plan tied the two by its own reference "p1". In the file the link has to be the
        // identifier of the stored project.
        QCOMPARE(tasks[0].toObject().value("projectID").toString(),
                 projects[0].toObject().value("id").toString());
        const QJsonObject committed = f.fileCapture(id);
        QCOMPARE(committed.value("status").toString(), u"committed"_s);
        // A list kept for a later confirmation has no use once the capture is committed, so the
        // key is either gone or null.
        QVERIFY(!committed.contains("pendingCommitCandidates") ||
                committed.value("pendingCommitCandidates").isNull());
        const QJsonArray refs = committed.value("committedObjectRefs").toArray();
        QCOMPARE(refs.size(), 2);
        // The project stands first among the references, ahead of the task that belongs to it.
        QCOMPARE(refs[0].toObject().value("id").toString(), projects[0].toObject().value("id").toString());
    }

    // Which engines run, and what the user is told on the way: the status
    // line names the engine that is running, and when the rules take over,
    // the line and the capture's row say which engine failed and why. Local
    // Codex is missing unless the row gives the answer its stand-in writes.
    void fallback_data() {
        QTest::addColumn<bool>("codex");
        QTest::addColumn<QByteArray>("codexAnswer");
        QTest::addColumn<bool>("customAPI");
        QTest::addColumn<ScriptedReply>("endpoint");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("version");
        // Wraps a text as the endpoint's successful chat reply, so a row can vary what the model
        // said while the HTTP side stays sound.
        const auto answering = [](const QString& text) { return ScriptedReply{200, {}, chatReply(text)}; };
        // Well-formed JSON in the shape of a plan, but its evidence does not occur in quoteText.
        // It gets past the parser and is stopped by validation, which gives a different reason
        // from a reply that is no plan at all.
        const QString refusedPlan =
            QString::fromUtf8(QJsonDocument(plan({}, {task(u"t1"_s, u"发报价"_s, u"原文里没有这句"_s)}).toJson())
                                  .toJson(QJsonDocument::Compact));
        const QString rules = u"，已改用本机规则整理"_s;
        // A Codex never installed is Settings' to tell, not each capture's.
        QTest::newRow("codex missing, endpoint fails")
            << true << QByteArray() << true << ScriptedReply{500, {}, "{}"} << u"自定义 API：HTTP 500"_s + rules
            << u"mac-local-rules-1"_s;
        QTest::newRow("codex missing, endpoint off")
            << true << QByteArray() << false << ScriptedReply{} << QString() << u"mac-local-rules-1"_s;
        // Reasons are joined in the order in which the engines were tried, Codex first, and what
        // took over is said once at the end.
        QTest::newRow("both fail") << true << QByteArray("not a plan") << true << ScriptedReply{500, {}, "{}"}
                                   << u"本机 Codex：回复不是 JSON 计划；自定义 API：HTTP 500"_s + rules
                                   << u"mac-local-rules-1"_s;
        // Evidence that is not in the capture's text: the plan is refused.
        QTest::newRow("codex plan fails validation")
            << true << refusedPlan.toUtf8() << false << ScriptedReply{}
            << u"本机 Codex：计划未通过检查：evidence 不是原文的连续片段"_s + rules << u"mac-local-rules-1"_s;
        QTest::newRow("wrong key") << false << QByteArray() << true << ScriptedReply{401, {}, "{\"error\":1}"}
                                   << u"自定义 API：HTTP 401"_s + rules << u"mac-local-rules-1"_s;
        QTest::newRow("connection cut") << false << QByteArray() << true << ScriptedReply{200, {}, "{", 4000}
                                        << u"自定义 API：无法连接或连接中断"_s + rules << u"mac-local-rules-1"_s;
        QTest::newRow("not a plan") << false << QByteArray() << true << answering(u"我不确定该怎么拆分。"_s)
                                    << u"自定义 API：回复不是 JSON 计划"_s + rules << u"mac-local-rules-1"_s;
        QTest::newRow("endpoint plan refused")
            << false << QByteArray() << true << answering(refusedPlan)
            << u"自定义 API：计划未通过检查：evidence 不是原文的连续片段"_s + rules << u"mac-local-rules-1"_s;
        // The engine that answered after a failed one says which failed.
        QTest::newRow("codex fails, endpoint answers")
            << true << QByteArray("not a plan") << true
            << answering(QString::fromUtf8(QJsonDocument(projectPlan().toJson()).toJson(QJsonDocument::Compact)))
            << u"本机 Codex：回复不是 JSON 计划，已改用自定义 API 整理"_s << u"mac-custom-api-1"_s;
        QTest::newRow("codex missing, endpoint answers")
            << true << QByteArray() << true
            << answering(QString::fromUtf8(QJsonDocument(projectPlan().toJson()).toJson(QJsonDocument::Compact)))
            << QString() << u"mac-custom-api-1"_s;
        QTest::newRow("endpoint answers first")
            << false << QByteArray() << true
            << answering(QString::fromUtf8(QJsonDocument(projectPlan().toJson()).toJson(QJsonDocument::Compact)))
            << QString() << u"mac-custom-api-1"_s;
    }
    void fallback() {
        // An empty codexAnswer together with codex switched on means that no Codex is installed.
        // An empty notice means that nothing may be said on the capture.
        QFETCH(bool, codex);
        QFETCH(QByteArray, codexAnswer);
        QFETCH(bool, customAPI);
        QFETCH(ScriptedReply, endpoint);
        QFETCH(QString, notice);
        QFETCH(QString, version);
        CaptureFixture f(codex, customAPI);
        if (!codexAnswer.isEmpty())
            f.codexAnswersText(codexAnswer);
        f.server.route("/v1/chat/completions", endpoint);
        QStringList labels;
        // Labels replace one another quickly, so each is recorded as it comes. Looking at the
        // label after the split would show just the last.
        connect(f.store.get(), &AmbrelStore::captureActivityLabelChanged, this,
                [&] { labels.append(f.store->captureActivityLabel().value_or(QString())); });
        const QUuid id = f.submit(quoteText);
        const AmbrelCapture parsed = f.capture(id);
        QCOMPARE(parsed.status, CaptureStatus::needsReview);
        QCOMPARE(parsed.routerVersion, std::optional(version));
        QCOMPARE(f.fileCapture(id).value("routerVersion").toString(), version);
        const QString trail = labels.join(u" | "_s);
        if (!notice.isEmpty()) {
            if (version == u"mac-local-rules-1"_s) {
                // The failure has to be shown, and the very next label has to be the rules at
                // work. With no such notice indexOf gives -1, which the check on the next line
                // catches before at + 1 is used.
                const qsizetype at = labels.indexOf(notice);
                QVERIFY2(at >= 0, qPrintable(trail));
                QCOMPARE(labels.value(at + 1), u"正在用本机规则整理"_s);
            }
            // The line keeps the reason beside the summary, and so does the row.
            QCOMPARE(f.store->captureActivityLabel(),
                     std::optional(notice + u"。"_s + summaryOf(parsed)));
            QCOMPARE(f.store->captureEngineNotice(id), std::optional(notice));
        } else {
            QCOMPARE(f.store->captureEngineNotice(id), std::nullopt);
        }
        // Each engine is named, with a space after a Latin word, only while it runs.
        if (codex) {
            const qsizetype running = labels.indexOf(u"正在用本机 Codex 整理"_s);
            // When no failure label was shown, find_if returns the end and failed equals the
            // number of labels. The check below then comes down to the running label having been
            // shown.
            const auto failedAt = std::find_if(labels.cbegin(), labels.cend(),
                                               [](const QString& l) { return l.startsWith(u"本机 Codex："_s); });
            const qsizetype failed = failedAt - labels.cbegin();
            QVERIFY2(running >= 0 && running < failed, qPrintable(trail));
            // The first and the last position being equal means that the label was shown exactly
            // once.
            QCOMPARE(labels.lastIndexOf(u"正在用本机 Codex 整理"_s), running);
        }
        if (customAPI)
            QVERIFY2(labels.contains(u"正在用自定义 API 整理"_s), qPrintable(trail));
        // Settings names what takes over: the endpoint, on and configured
        // (once its own check has said so), or the rules.
        if (codex && codexAnswer.isEmpty())
            QTRY_COMPARE(f.store->localCodexStatusLabel(),
                         customAPI ? u"上次整理：未找到 Codex，将改用自定义 API 整理"_s
                                   : u"上次整理：未找到 Codex，将降级为本机规则整理"_s);
        if (!codexAnswer.isEmpty())
            QCOMPARE(f.codexRuns(), 1);
        // One request for each capture: a failing endpoint is not tried again, and one that is
        // switched off is not contacted.
        QCOMPARE(f.server.requests().size(), customAPI ? 1 : 0);
        QVERIFY(!f.store->errorMessage());
    }

    // A Codex installed but never signed in is Settings' to tell, as a
    // missing one is: no capture's result or line names it, and the capture
    // keeps the engine that split it.
    void signedOutCodexIsNotNamedPerCapture_data() {
        QTest::addColumn<bool>("customAPI");
        QTest::addColumn<QString>("version");
        QTest::newRow("endpoint off") << false << u"mac-local-rules-1"_s;
        QTest::newRow("endpoint answers") << true << u"mac-custom-api-1"_s;
    }
    void signedOutCodexIsNotNamedPerCapture() {
        QFETCH(bool, customAPI);
        QFETCH(QString, version);
        CaptureFixture f(true, customAPI);
        f.codexSignedOut();
        // Set for both rows, though the endpoint is asked only where the custom API is on; in the
        // other row the rules split the capture.
        f.modelAnswers(projectPlan());
        QStringList labels;
        connect(f.store.get(), &AmbrelStore::captureActivityLabelChanged, this,
                [&] { labels.append(f.store->captureActivityLabel().value_or(QString())); });
        const QUuid id = f.submit(quoteText);
        QCOMPARE(f.capture(id).status, CaptureStatus::needsReview);
        QCOMPARE(f.capture(id).routerVersion, std::optional(version));
        QCOMPARE(f.store->captureEngineNotice(id), std::nullopt);
        // All the labels are searched, not just the last, since a mention of the sign-in that
        // flashed by would also break the rule.
        QVERIFY2(std::none_of(labels.cbegin(), labels.cend(),
                              [](const QString& l) { return l.contains(u"未登录"_s); }),
                 qPrintable(labels.join(u" | "_s)));
        QTRY_COMPARE(f.store->localCodexStatusLabel(),
                     u"上次整理：Codex 未登录 ChatGPT（请在终端运行 codex login），"_s +
                         (customAPI ? u"将改用自定义 API 整理"_s : u"将降级为本机规则整理"_s));
    }

    // The reason is worded in the interface language, and again after a change of it.
    void fallbackNoticeFollowsTheLanguage() {
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        CaptureFixture f(false, true);
        f.modelFails(401);
        const QUuid id = f.submit(quoteText);
        const QString notice = u"Custom API: HTTP 401 — using on-device rules instead"_s;
        QCOMPARE(f.store->captureEngineNotice(id), std::optional(notice));
        QVERIFY2(f.store->captureActivityLabel().value_or(QString()).startsWith(notice + u". "_s),
                 qPrintable(f.store->captureActivityLabel().value_or(QString())));
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);
        // Nothing is parsed between the two readings, so the notice has to be worded when it is
        // asked for and not kept as finished text from the time of the failure.
        QCOMPARE(f.store->captureEngineNotice(id), std::optional(u"自定义 API：HTTP 401，已改用本机规则整理"_s));
    }

    // A keyring left locked at start (its unlock prompt dismissed): the
    // endpoint is skipped with the reason said, the keyring is not asked
    // again by the next capture, and is once the user asks for it.
    void lockedKeyringIsNamedAndAskedOnce() {
        CaptureFixture f(false, true);
        f.modelAnswers(projectPlan());
        // The store reads its key at start, so the failure is set before the restart; the store
        // that comes up then finds the keyring locked.
        f.keyring().setFailure(
            SecretStoreError(SecretStoreError::accessDeniedByUser, SecretStoreError::Cause::locked, QString()));
        f.restart();
        const QUuid first = f.submit(quoteText);
        QCOMPARE(f.capture(first).routerVersion, std::optional(u"mac-local-rules-1"_s));
        QCOMPARE(f.store->captureEngineNotice(first),
                 std::optional(u"自定义 API：系统密钥环已锁定，未能使用，已改用本机规则整理"_s));
        AmbrelLocalization::setPreference(AppLanguage::english, false);
        QCOMPARE(f.store->captureEngineNotice(first),
                 std::optional(u"Custom API: the system keyring is locked, so it was skipped — using on-device rules instead"_s));
        AmbrelLocalization::setPreference(AppLanguage::chinese, false);

        // Unlocked elsewhere meanwhile: not asked until the user says so.
        f.keyring().setFailure(std::nullopt);
        // The test's clock moves only when told to. This gives the next capture a later time than
        // the one before it.
        f.clock->advance(60'000);
        const QUuid second = f.submit(u"周五前交周报"_s);
        QVERIFY(second != first);
        QCOMPARE(f.capture(second).routerVersion, std::optional(u"mac-local-rules-1"_s));
        // The keyring would answer by now. That the store still calls it locked, and that the
        // server has seen no request, shows that a new capture alone does not make it ask again.
        QVERIFY(f.store->keyringLocked());
        QCOMPARE(f.server.requests().size(), 0);

        const QFuture<void> unlocked = f.store->unlockKeyring();
        // Unlocking is asynchronous. The next capture has to wait until the future is finished, or
        // it might be split before the key is there.
        QTRY_VERIFY(unlocked.isFinished());
        QVERIFY(!f.store->keyringLocked());
        f.clock->advance(60'000);
        const QUuid third = f.submit(quoteText);
        QVERIFY(third != first);
        QCOMPARE(f.capture(third).routerVersion, std::optional(u"mac-custom-api-1"_s));
        QCOMPARE(f.store->captureEngineNotice(third), std::nullopt);
    }

    // An endpoint that answers and then drips its reply for ever holds each
    // capture no longer than the deadline, and the next capture behind it
    // gets its turn.
    void slowEndpointEndsAtItsDeadline() {
        CaptureFixture f(false, true);
        // The deadline appears in the notice below: 1000 ms is told as 1 秒. Changing one means
        // changing the other.
        f.setModelDeadline(1000ms);
        ScriptedReply drip;
        drip.body = QByteArray(1000, ' ');
        // Data keeps arriving every 50 ms, so the connection never looks idle. It takes a limit on
        // the whole reply to end it.
        drip.dripIntervalMs = 50;
        f.server.route("/v1/chat/completions", drip);
        QList<QUuid> ids;
        // Both are submitted before either is waited for, so the second is already in the store
        // while the first still hangs on the endpoint.
        for (const QString& text : {quoteText, u"周五前交周报"_s}) {
            f.store->setComposerText(text);
            f.store->submitCapture();
            ids.append(f.store->captures().first().id);
        }
        for (const QUuid& id : ids) {
            QVERIFY(f.waitForParse(id));
            QCOMPARE(f.capture(id).status, CaptureStatus::needsReview);
            QCOMPARE(f.capture(id).routerVersion, std::optional(u"mac-local-rules-1"_s));
            QCOMPARE(f.store->captureEngineNotice(id),
                     std::optional(u"自定义 API：1 秒内没有完整回复，已改用本机规则整理"_s));
        }
        // The server records a request on its own thread once it has read it whole.
        QTRY_COMPARE(f.server.requests().size(), 2);
    }

    // Sections of the local Codex memory that share words with the capture
    // go to local Codex only, never to the model endpoint.
    void memoryExcerptsGoToCodexOnly() {
        CaptureFixture f(true, true);
        const QString home = f.dir.filePath(u"codex-home"_s);
        QVERIFY(QDir().mkpath(home + u"/memories"_s));
        QFile memory(home + u"/memories/MEMORY.md"_s);
        QVERIFY(memory.open(QIODevice::WriteOnly));
        // The first two sections share words with quoteText, such as 客户 and 报价, and the one about
        // gardening shares none. That is why the label below counts 2 and the prompt must not
        // mention 月季.
        memory.write("# Task Group: 客户报价\n报价单模板放在共享盘。\n"
                     "# Task Group: 客户偏好\n王总喜欢周一收到报价。\n"
                     "# Task Group: 园艺\n月季每周浇水。\n");
        // Closed here so that the text is on disk before the store reads it; a buffered tail could
        // go missing.
        memory.close();
        qputenv("CODEX_HOME", QFile::encodeName(home));
        // A failed check returns from the test at once. The guard clears the variable on that path
        // too, so later tests do not read this memory.
        const auto unset = qScopeGuard([] { qunsetenv("CODEX_HOME"); });
        // Codex answers a plan that is refused, so the endpoint runs next.
        f.codexAnswers(plan({}, {task(u"t1"_s, u"发报价"_s, u"原文里没有这句"_s)}));
        f.modelAnswers(projectPlan());
        QStringList labels;
        connect(f.store.get(), &AmbrelStore::captureActivityLabelChanged, this,
                [&] { labels.append(f.store->captureActivityLabel().value_or(QString())); });
        const QUuid id = f.submit(quoteText);
        QCOMPARE(f.capture(id).routerVersion, std::optional(u"mac-custom-api-1"_s));
        // The reading label has to be followed directly by the one that tells how many sections
        // were found.
        const qsizetype reading = labels.indexOf(u"正在读取相关本机记忆…"_s);
        QVERIFY2(reading >= 0, qPrintable(labels.join(u" | "_s)));
        QCOMPARE(labels.value(reading + 1), u"已读取 2 条相关本机记忆，正在整理"_s);
        const QByteArray prompt = f.codexPrompt();
        QVERIFY(prompt.contains(u"报价单模板放在共享盘"_s.toUtf8()));
        QVERIFY(prompt.contains(u"王总喜欢周一收到报价"_s.toUtf8()));
        QVERIFY(!prompt.contains(u"月季"_s.toUtf8()));
        QCOMPARE(f.server.requests().size(), 1);
        // The request did reach the endpoint, so the absence of the excerpts in its body says
        // something.
        QVERIFY(!f.server.requests().first().body.contains(u"报价单模板"_s.toUtf8()));
        QVERIFY(!f.server.requests().first().body.contains(u"王总喜欢"_s.toUtf8()));
    }

    // A Codex run that never ends is stopped at its limit, children and all,
    // and the rules take over.
    void hangingEngineFallsBackAtItsLimit() {
        // The last argument is the time a Codex run may take, cut to one second here so that the
        // test is quick.
        CaptureFixture f(true, false, nullptr, AmbrelLaunchMode::live, std::chrono::milliseconds(1000));
        const QByteArray sleeper = QFile::encodeName(f.codexFolder()) + "/sleeper";
        // The script starts a child in the background, notes its process id and waits for it.
        // Stopping just the script would leave the child running, which is what the end of the
        // test looks for.
        f.codexScript("sleep 60 &\necho $! > '" + sleeper + "'\nwait\n");
        QStringList labels;
        connect(f.store.get(), &AmbrelStore::captureActivityLabelChanged, this,
                [&] { labels.append(f.store->captureActivityLabel().value_or(QString())); });
        QElapsedTimer timer;
        timer.start();
        const QUuid id = f.submit(quoteText);
        // Well under the 60 seconds the child would sleep, with ample room above the one-second
        // limit for a slow machine.
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(f.capture(id).status, CaptureStatus::needsReview);
        QCOMPARE(f.fileCapture(id).value("routerVersion").toString(), u"mac-local-rules-1"_s);
        QVERIFY2(labels.contains(u"本机 Codex：超时未完成，已改用本机规则整理"_s),
                 qPrintable(labels.join(u" | "_s)));
        QCOMPARE(f.store->localCodexStatusLabel(), u"上次整理：超时未完成，将降级为本机规则整理"_s);
        const QString pid = QString::fromLatin1(fileBytes(QFile::decodeName(sleeper)).trimmed());
        QVERIFY(!pid.isEmpty());
        // Gone, or a zombie waiting for its new parent to reap it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QByteArray stat = fileBytes(u"/proc/"_s + pid + u"/stat"_s);
                // An empty read means that the process no longer exists. Otherwise the state
                // letter follows the command name, which stands in brackets and may hold spaces or
                // brackets itself, hence the last ')'. In "123 (sleep) Z 1" that bracket is at 10
                // and the state at 12.
                return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
            },
            5000));
    }

    // Local Codex (a stand-in script) answers: no other engine runs.
    void codexSplits() {
        CaptureFixture f(true, true);
        f.codexAnswers(projectPlan());
        // An answer with a title that must not appear: were the endpoint asked as well, it would
        // show in the candidates and in the server's count of requests.
        f.modelAnswers(plan({}, {task(u"t1"_s, u"不该出现"_s, quoteText)}));
        const QUuid id = f.submit(quoteText);
        const AmbrelCapture parsed = f.capture(id);
        QCOMPARE(parsed.status, CaptureStatus::needsReview);
        QCOMPARE(parsed.routerVersion, std::optional(u"mac-codex-exec-1"_s));
        QCOMPARE(parsed.routerMode, std::optional(u"local_codex_pending"_s));
        QCOMPARE(titlesOf(parsed.routeCandidates), (QStringList{u"客户报价"_s, u"发报价"_s}));
        QCOMPARE(f.store->localCodexStatusLabel(), u"本机 Codex（ChatGPT 订阅）可用"_s);
        QCOMPARE(f.store->selectedEntity(), std::optional(AmbrelEntitySelection::capture(id)));
        QCOMPARE(f.server.requests().size(), 0);
        QCOMPARE(f.fileCapture(id).value("routerVersion").toString(), u"mac-codex-exec-1"_s);
    }

    // The engine is told the projects and goals the store holds when the
    // split starts, as identifier and title; one in the trash is not offered.
    void engineIsToldTheProjectsAndGoals() {
        CaptureFixture f(true, true);
        // One project of each kind is stored before the submission, as the engine is told what the
        // store holds when the split starts.
        const AmbrelProject live = storedProject(f, u"官网改版"_s);
        const AmbrelProject deleted = storedProject(f, u"旧项目"_s, true);
        const AmbrelGoal goal(AmbrelStoreTestAccess::ownerID(*f.store),
                              AmbrelStoreTestAccess::stage(*f.store).id, u"年度目标"_s, u"上线"_s, anchor,
                              anchor);
        f.repository().upsert(goal);
        f.store->reload();
        f.codexAnswers(projectPlan());
        f.submit(quoteText);
        // The instructions, then the input as one object with its keys sorted.
        const QByteArray text = f.codexPrompt();
        // The search finds the first key of the input object, and the text from there to its end
        // must be pure JSON. A key that sorts before anchorDatetime, or text after the object,
        // would leave an empty object and fail the checks.
        const QJsonObject prompt =
            QJsonDocument::fromJson(text.mid(text.indexOf(R"({"anchorDatetime")"))).object();
        // Turns one list of the prompt into identifier and title pairs. Comparing the whole map
        // shows both that the expected entry is there and that no other one is.
        const auto told = [&](const char* key) {
            QMap<QString, QString> titles;
            for (const QJsonValue& entry : prompt.value(QLatin1String(key)).toArray())
                titles.insert(entry[u"id"_s].toString(), entry[u"title"_s].toString());
            return titles;
        };
        QCOMPARE(told("existingProjects"), (QMap<QString, QString>{{Ids::text(live.id), live.title}}));
        // Searched in the whole prompt, so the deleted project may not turn up under another key
        // either.
        QVERIFY(!text.contains(Ids::text(deleted.id).toUtf8()));
        QCOMPARE(told("existingGoals"), (QMap<QString, QString>{{Ids::text(goal.id), goal.title}}));
    }

    // Two rounds of questions are asked; a third falls back to the next engine.
    void clarificationRounds() {
        CaptureFixture f(true, false);
        f.codexAnswers(questionPlan(u"q1"_s));
        const QUuid id = f.submit(quoteText);
        AmbrelCapture asking = f.capture(id);
        QCOMPARE(asking.status, CaptureStatus::needsClarification);
        QCOMPARE(asking.clarificationRound, 1);
        QCOMPARE(asking.routerMode, std::optional(u"local_codex"_s));
        QCOMPARE(asking.modelStatus, std::optional(u"needs_clarification"_s));
        QCOMPARE(f.store->selectedSection(), AmbrelSection::inbox);
        QCOMPARE(f.store->captureActivityLabel(), std::optional(u"需要补充 1 个问题，再继续整理"_s));
        QCOMPARE(f.fileCapture(id).value("status").toString(), u"needs_clarification"_s);

        // Missing, blank and overlong answers store nothing and start nothing.
        const QByteArray before = f.bytes();
        // Three ways to be refused: an answer under a key that was not asked, one that is blank
        // after trimming, and one of 501 characters, one over the limit.
        for (const QMap<QString, QString>& wrong :
             {QMap<QString, QString>{{u"other"_s, u"王总"_s}}, QMap<QString, QString>{{u"q1"_s, u" \n "_s}},
              QMap<QString, QString>{{u"q1"_s, QString(501, u'字')}}}) {
            // Cleared for each case, or the message of the case before would pass for this one's.
            f.store->setErrorMessage(std::nullopt);
            f.store->continueClarification(id, wrong);
            QCOMPARE(f.store->errorMessage(), std::optional(u"请回答每个问题，每条不超过 500 字。"_s));
            QVERIFY(!f.store->isParsing(id));
        }
        QCOMPARE(f.bytes(), before);
        f.store->setErrorMessage(std::nullopt);

        f.codexAnswers(questionPlan(u"q2"_s));
        // The answer is stored trimmed, and the key that no question asked for is dropped without
        // an error.
        f.store->continueClarification(id, {{u"q1"_s, u"  王总 "_s}, {u"extra"_s, u"忽略"_s}});
        QVERIFY(f.waitForParse(id));
        asking = f.capture(id);
        QCOMPARE(asking.status, CaptureStatus::needsClarification);
        QCOMPARE(asking.clarificationRound, 2);
        QCOMPARE(asking.clarificationAnswers, (QMap<QString, QString>{{u"q1"_s, u"王总"_s}}));

        f.codexAnswers(questionPlan(u"q3"_s));
        QStringList labels;
        connect(f.store.get(), &AmbrelStore::captureActivityLabelChanged, this,
                [&] { labels.append(f.store->captureActivityLabel().value_or(QString())); });
        // Exactly 500 characters, the longest answer that is taken.
        f.store->continueClarification(id, {{u"q2"_s, QString(500, u'字')}});
        QVERIFY(f.waitForParse(id));
        const AmbrelCapture done = f.capture(id);
        QCOMPARE(done.status, CaptureStatus::needsReview);
        QCOMPARE(done.routerVersion, std::optional(u"mac-local-rules-1"_s));
        // Answers of both rounds are kept side by side: q1 from the first and q2 from the second.
        QCOMPARE(done.clarificationAnswers.size(), 2);
        QVERIFY2(labels.contains(u"本机 Codex：两轮补充后仍无法确定，已改用本机规则整理"_s),
                 qPrintable(labels.join(u" | "_s)));
        // The first split and one run after each accepted round. The three refused answers started
        // none, and the third set of questions is where Codex is given up.
        QCOMPARE(f.codexRuns(), 3);
        QVERIFY(!f.store->errorMessage());
    }

    // A retry while the endpoint is still answering leaves one parse, the
    // newer one; the older answer is never stored.
    void retryDuringSlowEngine() {
        CaptureFixture f(false, true);
        // The delay of two seconds leaves the first request unanswered while the test retries.
        f.modelAnswers(plan({}, {task(u"t1"_s, u"旧的答案"_s, quoteText)}), 2000);
        f.store->setComposerText(quoteText);
        f.store->submitCapture();
        const QUuid id = f.store->captures().first().id;
        // The request has to have reached the server with the old answer before the script
        // changes; otherwise the first parse might receive the new one and the test would prove
        // nothing.
        QVERIFY(QTest::qWaitFor([&] { return f.server.requests().size() == 1; }, 5000));
        f.modelAnswers(plan({}, {task(u"t1"_s, u"新的答案"_s, quoteText)}));
        f.store->retry(id);
        QVERIFY(f.store->isParsing(id));
        QVERIFY(f.waitForParse(id));
        QCOMPARE(titlesOf(f.capture(id).routeCandidates), QStringList{u"新的答案"_s});
        // Give the old answer time to arrive, had it not been cancelled.
        QTest::qWait(2200);
        QCOMPARE(titlesOf(f.capture(id).routeCandidates), QStringList{u"新的答案"_s});
        QVERIFY(!f.bytes().contains(u"旧的答案"_s.toUtf8()));
        QVERIFY(!f.store->errorMessage());
        QCOMPARE(f.capture(id).status, CaptureStatus::needsReview);
    }

    // A capture held by a dripping server does not hold the next one: the
    // second is split while the first still waits, and the status line
    // speaks of what is at work, never of the second's spent Codex failure.
    void capturesSplitSideBySide() {
        CaptureFixture f(true, true);
        const QString slowText = u"慢慢整理这一条"_s;
        const QByteArray answer = chatReply(QString::fromUtf8(QJsonDocument(projectPlan().toJson()).toJson(
            QJsonDocument::Compact)));
        // The reply depends on the text in the request: the slow capture gets its answer in drips
        // 500 ms apart, any other gets the same answer at once. One route thus serves both
        // captures.
        f.server.route("/v1/chat/completions", Responder([slowText, answer](const RecordedRequest& request) {
                           ScriptedReply reply{200, {}, answer};
                           if (request.body.contains(slowText.toUtf8()))
                               reply.dripIntervalMs = 500;
                           return reply;
                       }));
        QStringList labels;
        connect(f.store.get(), &AmbrelStore::captureActivityLabelChanged, this,
                [&] { labels.append(f.store->captureActivityLabel().value_or(QString())); });
        f.store->setComposerText(slowText);
        f.store->submitCapture();
        const QUuid slow = f.store->captures().first().id;
        // Waits until the slow reply has begun, so the first capture is surely held by the
        // endpoint before the second is submitted.
        QTRY_VERIFY_WITH_TIMEOUT(f.server.drippedSoFar() > 0, 10000);
        QCOMPARE(f.store->captureActivityLabel().value_or(u"(none)"_s), u"正在用自定义 API 整理"_s);

        // From here the list holds just what was shown after the second submission.
        labels.clear();
        f.store->setComposerText(quoteText);
        f.store->submitCapture();
        QUuid quick;
        // Looked up by its text, since two captures are in the store and their order is not what
        // is tested.
        for (const AmbrelCapture& c : f.store->captures())
            if (c.rawText == quoteText)
                quick = c.id;
        QVERIFY(f.waitForParse(quick));
        QCOMPARE(f.capture(quick).status, CaptureStatus::needsReview);
        QCOMPARE(f.capture(quick).routerVersion, std::optional(u"mac-custom-api-1"_s));
        // The heart of the test: the second capture is done while the first is still parsing.
        QVERIFY(f.store->isParsing(slow));
        QCOMPARE(f.capture(slow).status, CaptureStatus::parsing);
        const QString trail = labels.join(u" | "_s);
        QVERIFY2(labels.contains(u"正在整理 2 条记录…"_s), qPrintable(trail));
        QVERIFY2(!labels.contains(u"本机 Codex：未找到 Codex"_s), qPrintable(trail));
        // The second is done; the line is back to the first, still at work.
        QCOMPARE(f.store->captureActivityLabel(), std::optional(u"正在用自定义 API 整理"_s));
        QCOMPARE(f.store->captureEngineNotice(quick), std::nullopt);
    }

    // Three captures hold the model endpoint's places and a fourth waits its
    // turn: from the moment the fourth is saved the line counts all four,
    // in the language in effect, until the last one is split.
    void waitingCaptureIsCounted() {
        CaptureFixture f(false, true);
        // Each answer takes 1.2 seconds, which keeps the first three at work while the fourth is
        // submitted and its label read.
        f.modelAnswers(projectPlan(), 1200);
        // Fills every place there is. The counts of 3 and 4 expected below assume that the
        // constant is three, so a change to it has to be followed here.
        for (int i = 1; i <= AmbrelStore::concurrentCaptureSplits; ++i) {
            // The number keeps the captures' texts apart, while quoteText inside each keeps the
            // plan's evidence valid.
            f.store->setComposerText(u"%1 %2"_s.arg(quoteText).arg(i));
            f.store->submitCapture();
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.server.requests().size(), 3, 10000);
        QCOMPARE(f.store->captureActivityLabel(), std::optional(u"正在整理 3 条记录…"_s));

        QStringList labels;
        connect(f.store.get(), &AmbrelStore::captureActivityLabelChanged, this,
                [&] { labels.append(f.store->captureActivityLabel().value_or(QString())); });
        f.store->setComposerText(quoteText + u" 4"_s);
        f.store->submitCapture();
        QTRY_COMPARE(f.store->captureActivityLabel(), std::optional(u"已安全保存。正在整理 4 条记录…"_s));
        // While the line opens with the news that the capture was saved, it does not count as a
        // mere progress line, although it goes on to count the work.
        QVERIFY(!f.store->captureActivityIsProgress());
        // The language is switched while the line is showing. It has to be reworded on the spot,
        // with the same count.
        AmbrelLanguage::shared().select(AppLanguage::english);
        QCOMPARE(f.store->captureActivityLabel(), std::optional(u"Saved safely. Organizing 4 captures…"_s));
        AmbrelLanguage::shared().select(AppLanguage::chinese);

        for (const AmbrelCapture& capture : f.store->captures())
            QVERIFY(f.waitForParse(capture.id));
        QCOMPARE(f.server.requests().size(), 4);
        const QString trail = labels.join(u" | "_s);
        // The waiting one is still counted once the first three are done.
        QVERIFY2(labels.contains(u"正在整理 3 条记录…"_s), qPrintable(trail));
        // The short form without a count would hide that three other captures are still being
        // split.
        QVERIFY2(!labels.contains(u"已安全保存"_s), qPrintable(trail));
        QCOMPARE(f.store->captureActivityLabel(), std::optional(u"已拆成 1 个项目和 1 个待办，去确认"_s));
        QVERIFY(!f.store->captureIsBeingParsed());
    }

    // Deleting a capture while its engine works: nothing brings it back.
    void deleteDuringParse() {
        CaptureFixture f(false, true);
        f.modelAnswers(projectPlan(), 800);
        f.store->setComposerText(quoteText);
        f.store->submitCapture();
        const QUuid id = f.store->captures().first().id;
        // The deletion has to hit a parse that is truly under way, so the request must have
        // arrived first.
        QVERIFY(QTest::qWaitFor([&] { return f.server.requests().size() == 1; }, 5000));
        f.store->deleteLocalCapture(id);
        QVERIFY(!f.store->isParsing(id));
        // The answer was due after 800 ms. By now it has had time to come in, and it must not have
        // put the capture back in memory or in the file.
        QTest::qWait(1200);
        QVERIFY(f.store->captures().isEmpty());
        QVERIFY(f.fileArray("captures").isEmpty());
        QVERIFY(!f.store->errorMessage());
    }

    // Content the repository would refuse is found before the first write.
    void commitCheckedBeforeFirstWrite() {
        CaptureFixture f;
        CaptureRouteCandidate project = candidate(CaptureCandidateType::project, u"客户报价"_s);
        CaptureRouteCandidate broken = candidate(CaptureCandidateType::task, u"发报价"_s);
        broken.taskFields->schedule.precision =
            TimePrecision::exact; // without a time: refused by the task's rules
        broken.taskFields->schedule.relation = TimeRelation::at;
        broken.projectID = project.id;
        // The sound project stands before the broken task. If each candidate were checked just
        // before its own write, the project would already be in the file when the task is refused.
        const QUuid id = reviewCapture(f, {project, broken});
        f.store->confirm(id);
        QCOMPARE(f.store->errorMessage(), std::optional(u"确认失败，确认稿仍已保留。"_s));
        QVERIFY(f.fileArray("projects").isEmpty());
        QVERIFY(f.fileArray("tasks").isEmpty());
        // The capture is still open for review, so the user can mend the task and confirm again.
        QCOMPARE(f.capture(id).status, CaptureStatus::needsReview);
    }

    // Confirming again after an interrupted commit keeps what was written.
    void retryKeepsObjectsAlreadyWritten() {
        CaptureFixture f;
        const CaptureRouteCandidate project = candidate(CaptureCandidateType::project, u"客户报价"_s);
        CaptureRouteCandidate send = candidate(CaptureCandidateType::task, u"发报价"_s);
        send.projectID = project.id;
        const QUuid id = reviewCapture(f, {project, send});
        // The project went in before the interruption and was edited since.
        AmbrelProject written(project.id, AmbrelStoreTestAccess::ownerID(*f.store),
                              AmbrelStoreTestAccess::stage(*f.store).id, std::nullopt, u"改过的标题"_s,
                              u"按时交付"_s, ProjectStatus::active, ProjectHealth::onTrack,
                              ProjectHealthSource::system, std::nullopt, 2, std::nullopt, anchor, anchor);
        f.repository().upsert(written);
        f.store->reload();
        f.store->confirm(id);
        QVERIFY(!f.store->errorMessage());
        const QJsonArray projects = f.fileArray("projects");
        QCOMPARE(projects.size(), 1);
        // The stored title wins over the candidate's: confirming fills in what is missing and does
        // not overwrite what is there.
        QCOMPARE(projects[0].toObject().value("title").toString(), u"改过的标题"_s);
        QCOMPARE(projects[0].toObject().value("version").toInteger(), 2);
        QCOMPARE(f.fileArray("tasks")[0].toObject().value("projectID").toString(), Ids::text(project.id));
        // The project found in place is listed along with the task just made, so the references
        // cover the whole confirmation and not just its last attempt.
        QCOMPARE(f.capture(id).committedObjectRefs,
                 (QList{AmbrelObjectReference(AmbrelObjectType::project, project.id),
                        AmbrelObjectReference(AmbrelObjectType::task, send.id)}));
    }

    // Demo data: the draft parser splits, the drafts become tasks, and no
    // file is written.
    void demoSplitsIntoDraftsAndConfirms() {
        CaptureFixture f(false, false, nullptr, AmbrelLaunchMode::syntheticEmpty);
        // Remembered first, because in demo mode a finished split must leave the selection alone,
        // while a live store selects the capture.
        const std::optional<AmbrelEntitySelection> selected = f.store->selectedEntity();
        const QUuid id = f.submit(u"明天下午三点给客户发报价"_s);
        AmbrelCapture parsed = f.capture(id);
        QCOMPARE(parsed.status, CaptureStatus::needsReview);
        // The demo parser fills drafts and not candidates, so confirming takes the path for
        // drafts, with one task for each.
        QVERIFY(parsed.routeCandidates.isEmpty());
        QVERIFY(!parsed.drafts.isEmpty());
        QCOMPARE(f.store->captureActivityLabel(), std::optional(u"规则整理已完成，去确认"_s));
        QCOMPARE(f.store->selectedEntity(), selected);
        QVERIFY(f.store->canConfirmCapture(parsed));

        f.store->confirm(id);
        QVERIFY(!f.store->errorMessage());
        QCOMPARE(f.capture(id).status, CaptureStatus::committed);
        QCOMPARE(f.store->tasks().size(), parsed.drafts.size());
        QCOMPARE(f.store->tasks().first().title, parsed.drafts.first().title);
        QVERIFY(!QFileInfo::exists(f.dataFile()));
    }

    // Task drafts are confirmed as new tasks in one write: a failed write
    // leaves none behind, so confirming again makes no duplicates.
    void draftsConfirmAsTasks_data() {
        QTest::addColumn<bool>("ownStage");
        QTest::newRow("capture's stage") << true;
        QTest::newRow("no stage: the current one") << false;
    }
    void draftsConfirmAsTasks() {
        QFETCH(bool, ownStage);
        CaptureFixture f;
        const AmbrelStage older(Ids::newId(), u"上一阶段"_s, anchor.addDays(-30));
        f.repository().upsert(older);
        const QString raw = u"买牛奶，交电费"_s;
        // With a stage of its own the capture's tasks go there, even though that stage is not the
        // current one. Without one they go to the stage that is current when the capture is
        // confirmed.
        AmbrelCapture c = AmbrelCapture::received(ownStage ? std::optional(older.id) : std::nullopt, raw,
                                                  TaskSource::macText, anchor, anchor);
        CaptureWorkflow workflow(c);
        // Drafts are received by a parse that has begun, so the workflow is taken through its
        // steps in that order instead of the fields being set by hand.
        workflow.beginParsing(Ids::newId(), anchor);
        const QList<TaskDraft> drafts{
            TaskDraft(u" 买牛奶 "_s, TaskDomain::life, TaskPriority::normal, TaskSchedule(), 0.7,
                      u"买牛奶"_s),
            TaskDraft(u"交电费"_s, TaskDomain::life, TaskPriority::high, TaskSchedule(), 0.9, u"交电费"_s)};
        workflow.receiveDrafts(drafts, anchor);
        f.repository().upsert(workflow.capture());
        f.store->reload();
        const QUuid id = c.id;

        // Refused at once while the folder is known not to take saves.
        QVERIFY(writesEnded(*f.store));
        f.failWrites();
        // Writes a stage that is stored already. The content does not matter: its save fails, and
        // that is how the store learns that the folder takes no saves. The confirmation after it
        // is then refused without being tried.
        f.repository().upsert(older);
        QTRY_VERIFY(f.store->dataFolderProblem());
        f.store->confirm(id);
        QVERIFY(f.store->tasks().isEmpty());
        QVERIFY(f.store->dataFolderNotice().value_or(QString()).startsWith(u"刚才的更改没有保存"_s));
        f.restoreWrites();
        f.store->setErrorMessage(std::nullopt);
        // The same confirmation again, now with a folder that works. Had the refused one left
        // tasks behind, there would be more than two below.
        f.store->confirm(id);
        QVERIFY(!f.store->errorMessage());

        const QJsonArray tasks = f.fileArray("tasks");
        QCOMPARE(tasks.size(), 2);
        const QString stage = Ids::text(ownStage ? older.id : AmbrelStoreTestAccess::stage(*f.store).id);
        for (qsizetype i = 0; i < 2; ++i) {
            const QJsonObject task = tasks[i].toObject();
            // Matched by title, as the order of the tasks is not checked here.
            const auto draft = std::find_if(drafts.cbegin(), drafts.cend(), [&](const TaskDraft& d) {
                return d.title == task.value("title").toString();
            });
            QVERIFY(draft != drafts.cend());
            // Unlike a candidate, a draft does not pass its identifier on: the task gets a new
            // one.
            QVERIFY(task.value("id").toString() != Ids::text(draft->id));
            QCOMPARE(task.value("stageID").toString(), stage);
            QCOMPARE(task.value("originalInput").toString(), raw);
            QCOMPARE(task.value("parseConfidence").toDouble(), draft->confidence);
            QCOMPARE(task.value("status").toString(), u"pending"_s);
        }
        const QJsonObject committed = f.fileCapture(id);
        QCOMPARE(committed.value("status").toString(), u"committed"_s);
        // For the same reason a capture confirmed from drafts lists no references, while one
        // confirmed from candidates lists them all.
        QVERIFY(committed.value("committedObjectRefs").toArray().isEmpty());
    }

    // A confirmation is one save that holds every object, in the list's
    // order with projects first, and the committed capture; when that save
    // fails nothing of it is stored, and a reviewed list stays as the draft.
    void confirmationIsOneWrite_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("fails");
        // Three ways to confirm, each once with a save that works and once with one that fails,
        // make six rows.
        for (const char* way : {"reviewed", "stored", "drafts"}) {
            QTest::addRow("%s", way) << QString::fromLatin1(way) << false;
            QTest::addRow("%s, save fails", way) << QString::fromLatin1(way) << true;
        }
    }
    void confirmationIsOneWrite() {
        QFETCH(QString, way);
        QFETCH(bool, fails);
        CaptureFixture f;
        QUuid id;
        QList<CaptureRouteCandidate> list;
        if (way == u"drafts"_s) {
            AmbrelCapture c = AmbrelCapture::received(std::nullopt, u"买牛奶，交电费"_s, TaskSource::macText,
                                                      anchor, anchor);
            CaptureWorkflow workflow(c);
            workflow.beginParsing(Ids::newId(), anchor);
            workflow.receiveDrafts({TaskDraft(u"买牛奶"_s, TaskDomain::life, TaskPriority::normal, TaskSchedule(),
                                              0.7, u"买牛奶"_s),
                                    TaskDraft(u"交电费"_s, TaskDomain::life, TaskPriority::high, TaskSchedule(),
                                              0.9, u"交电费"_s)},
                                   anchor);
            f.repository().upsert(workflow.capture());
            f.store->reload();
            id = c.id;
        } else {
            const CaptureRouteCandidate project = candidate(CaptureCandidateType::project, u"客户报价"_s);
            // The list is put in an awkward order on purpose: with the note inserted at 1 and the
            // project added last it reads task, note, task, task, project. Projects must come
            // first in the result although this one stands at the end here.
            for (const QString& title : {u"发报价"_s, u"约时间"_s, u"改合同"_s}) {
                CaptureRouteCandidate task = candidate(CaptureCandidateType::task, title);
                task.projectID = project.id;
                list.append(task);
            }
            list.insert(1, candidate(CaptureCandidateType::note, u"客户偏好"_s));
            list[1].projectID = project.id;
            list.append(project);
            id = reviewCapture(f, list);
            // Changed after the capture was stored, so the title found in the file tells whether
            // the reviewed list or the stored one was used.
            if (way == u"reviewed"_s)
                list[0].title = u"发报价给王总"_s;
        }
        // Shown in the details while it is confirmed: a confirmed capture
        // leaves them, one that failed stays.
        f.store->selectCapture(id);
        // Put in place after the set-up, so the count holds the saves of the confirmation alone.
        const std::shared_ptr<FailingWriter> writer = f.countWrites();
        // Makes one save fail in the failing rows and none in the others.
        writer->failNext(0, fails ? 1 : 0);
        if (way == u"reviewed"_s)
            f.store->confirm(id, list);
        else
            f.store->confirm(id);

        const QJsonArray tasks = f.fileArray("tasks");
        const QJsonObject capture = f.fileCapture(id);
        if (fails) {
            QVERIFY(f.store->errorMessage().has_value());
            QVERIFY(tasks.isEmpty());
            QCOMPARE(f.store->selectedEntity(), std::optional(AmbrelEntitySelection::capture(id)));
            QVERIFY(f.fileArray("projects").isEmpty());
            QVERIFY(f.fileArray("contextRecords").isEmpty());
            QCOMPARE(capture.value("status").toString(), u"needs_review"_s);
            // The draft's own save follows the failed one.
            QCOMPARE(writer->writes, way == u"reviewed"_s ? 2 : 1);
            if (way == u"reviewed"_s)
                QCOMPARE(capture.value("pendingCommitCandidates").toArray()[0].toObject().value("title").toString(),
                         u"发报价给王总"_s);
            return;
        }
        // Five objects and the capture in a single save; a count above one would mean that a crash
        // in between could leave half of them.
        QCOMPARE(writer->writes, 1);
        QVERIFY(!f.store->errorMessage());
        QCOMPARE(capture.value("status").toString(), u"committed"_s);
        QVERIFY(!f.store->selectedEntity());
        if (way == u"drafts"_s) {
            QCOMPARE(tasks.size(), 2);
            QCOMPARE(tasks[0].toObject().value("title").toString(), u"买牛奶"_s);
            QCOMPARE(tasks[1].toObject().value("title").toString(), u"交电费"_s);
            return;
        }
        QCOMPARE(f.fileArray("projects").size(), 1);
        QCOMPARE(f.fileArray("contextRecords").size(), 1);
        QCOMPARE(tasks.size(), 3);
        QCOMPARE(tasks[0].toObject().value("title").toString(),
                 way == u"reviewed"_s ? u"发报价给王总"_s : u"发报价"_s);
        QCOMPARE(tasks[2].toObject().value("title").toString(), u"改合同"_s);
        // The second task is checked for its link to the project, which stood after it in the
        // list.
        QCOMPARE(tasks[1].toObject().value("projectID").toString(), Ids::text(list.last().id));
        const QJsonArray refs = capture.value("committedObjectRefs").toArray();
        // The references read project, task, note, task, task: the project moved to the front and
        // the rest in the list's order. So 0 is the list's last entry and 2 is its entry 1, the
        // note.
        QCOMPARE(refs.size(), 5);
        QCOMPARE(refs[0].toObject().value("id").toString(), Ids::text(list.last().id));
        QCOMPARE(refs[2].toObject().value("id").toString(), Ids::text(list[1].id));
    }

    // The limits a reviewed list must keep before it may be confirmed.
    void confirmationLimits_data() {
        QTest::addColumn<ReviewedList>("list");
        QTest::addColumn<int>("drafts");
        QTest::addColumn<bool>("confirmable");
        using T = CaptureCandidateType;
        // Makes a row of a single candidate, with an edit that spoils or stretches one field.
        // Everything is captured by value because the function runs long after this one has
        // returned. A lone item needs no project, so the known projects are not used.
        const auto with = [](T type, const QString& title,
                             std::function<void(CaptureRouteCandidate&)> edit = {}) {
            return ReviewedList([=](const KnownProjects&) {
                CaptureRouteCandidate c = candidate(type, title);
                if (edit)
                    edit(c);
                return QList{c};
            });
        };
        const QString blank = u" \n "_s;
        // Counts are tested at the limit and one past it: 20 items in all, and 5 projects. The
        // tasks are put in the live project so that the count alone decides.
        QTest::newRow("20 items") << ReviewedList([](const KnownProjects& k) {
            return several(T::task, 20, k.live);
        }) << 0 << true;
        QTest::newRow("21 items") << ReviewedList([](const KnownProjects& k) {
            return several(T::task, 21, k.live);
        }) << 0 << false;
        QTest::newRow("5 projects") << ReviewedList([](const KnownProjects&) {
            return several(T::project, 5);
        }) << 0 << true;
        QTest::newRow("6 projects") << ReviewedList([](const KnownProjects&) {
            return several(T::project, 6);
        }) << 0 << false;
        QTest::newRow("task title 120") << with(T::task, QString(120, u'字')) << 0 << true;
        QTest::newRow("task title 121") << with(T::task, QString(121, u'字')) << 0 << false;
        // One space, 119 characters and one space make 121. Titles in a review are measured as
        // they are, not trimmed first, unlike the text of a submission.
        QTest::newRow("spaces count") << with(T::task, u" "_s + QString(119, u'字') + u" "_s) << 0 << false;
        QTest::newRow("project title 121") << with(T::project, QString(121, u'字')) << 0 << false;
        // Notes may have longer titles than tasks and projects: 160 against 120.
        QTest::newRow("note title 160") << with(T::note, QString(160, u'字')) << 0 << true;
        QTest::newRow("note title 161") << with(T::note, QString(161, u'字')) << 0 << false;
        QTest::newRow("blank title") << with(T::idea, blank) << 0 << false;
        QTest::newRow("outcome 1000")
            << with(T::project, u"项目"_s, [](auto& c) { c.projectFields->outcome = QString(1000, u'字'); })
            << 0 << true;
        QTest::newRow("outcome 1001")
            << with(T::project, u"项目"_s, [](auto& c) { c.projectFields->outcome = QString(1001, u'字'); })
            << 0 << false;
        QTest::newRow("blank outcome")
            << with(T::project, u"项目"_s, [=](auto& c) { c.projectFields->outcome = blank; }) << 0 << false;
        QTest::newRow("project without fields")
            << with(T::project, u"项目"_s, [](auto& c) { c.projectFields.reset(); }) << 0 << false;
        QTest::newRow("waiting for 240") << with(T::waiting, u"等回复"_s, [](auto& c) {
            c.waitingFields->waitingFor = QString(240, u'字');
        }) << 0 << true;
        QTest::newRow("waiting for 241") << with(T::waiting, u"等回复"_s, [](auto& c) {
            c.waitingFields->waitingFor = QString(241, u'字');
        }) << 0 << false;
        QTest::newRow("blank waiting for")
            << with(T::waiting, u"等回复"_s, [=](auto& c) { c.waitingFields->waitingFor = blank; }) << 0
            << false;
        // Missing fields are forgiven for a waiting item, whose title can stand in, but not for a
        // project, whose outcome has no substitute.
        QTest::newRow("waiting without fields waits for its title")
            << with(T::waiting, u"等客户回复"_s, [](auto& c) { c.waitingFields.reset(); }) << 0 << true;
        QTest::newRow("unknown type") << with(T::unknown, u"说不清"_s) << 0 << false;
        QTest::newRow("nothing, no drafts")
            << ReviewedList([](const KnownProjects&) { return QList<CaptureRouteCandidate>(); }) << 0
            << false;
        // An empty list is confirmable if the capture has a draft to fall back on; the row before
        // it has neither.
        QTest::newRow("nothing, a draft")
            << ReviewedList([](const KnownProjects&) { return QList<CaptureRouteCandidate>(); }) << 1 << true;
        // Two items need a project each: one from the list or a live one.
        const auto twoIn =
            [](std::function<std::optional<QUuid>(const KnownProjects&, const QUuid&)> projectOf) {
                return ReviewedList([=](const KnownProjects& k) {
                    const CaptureRouteCandidate project = candidate(T::project, u"客户报价"_s);
                    QList<CaptureRouteCandidate> list{project, candidate(T::task, u"发报价"_s),
                                                      candidate(T::note, u"客户偏好"_s)};
                    list[1].projectID = project.id;
                    list[2].projectID = projectOf(k, project.id);
                    return list;
                });
            };
        QTest::newRow("project from the list")
            << twoIn([](const KnownProjects&, const QUuid& p) { return p; }) << 0 << true;
        QTest::newRow("live project")
            << twoIn([](const KnownProjects& k, const QUuid&) { return k.live; }) << 0 << true;
        QTest::newRow("no project") << twoIn([](const KnownProjects&, const QUuid&) { return std::nullopt; })
                                    << 0 << false;
        QTest::newRow("unknown project")
            << twoIn([](const KnownProjects&, const QUuid&) { return Ids::newId(); }) << 0 << false;
        // A project in the trash is known to the store but does not count as a place to put
        // something.
        QTest::newRow("deleted project")
            << twoIn([](const KnownProjects& k, const QUuid&) { return k.deleted; }) << 0 << false;
    }
    void confirmationLimits() {
        QFETCH(ReviewedList, list);
        QFETCH(int, drafts);
        QFETCH(bool, confirmable);
        CaptureFixture f;
        // Made here because the identifiers exist only once the fixture's store has taken the
        // projects.
        const KnownProjects known{storedProject(f, u"官网改版"_s).id, storedProject(f, u"旧项目"_s, true).id};
        AmbrelCapture c =
            AmbrelCapture::received(std::nullopt, quoteText, TaskSource::macText, anchor, anchor);
        for (int i = 0; i < drafts; ++i)
            c.drafts.append(
                TaskDraft(quoteText, TaskDomain::work, TaskPriority::normal, TaskSchedule(), 0.8, quoteText));
        // Asked in both forms, with the list given beside the capture and with the list as the
        // capture's own. The answers must agree, or what the review shows and what a plain confirm
        // allows would differ.
        QCOMPARE(f.store->canConfirmCapture(c, list(known)), confirmable);
        c.routeCandidates = list(known);
        QCOMPARE(f.store->canConfirmCapture(c), confirmable);
    }

    // A reviewed list that breaks a limit, or holds content the records
    // refuse, is kept as the confirmation draft and writes nothing else.
    void refusedListWritesNoObjects_data() {
        QTest::addColumn<ReviewedList>("list");
        QTest::addColumn<QString>("message");
        using T = CaptureCandidateType;
        const QString incomplete = u"请先补全类型和必填内容。"_s;
        QTest::newRow("21 items") << ReviewedList([](const KnownProjects& k) {
            return several(T::task, 21, k.live);
        }) << incomplete;
        QTest::newRow("6 projects") << ReviewedList([](const KnownProjects&) {
            return several(T::project, 6);
        }) << incomplete;
        QTest::newRow("blank waiting for") << ReviewedList([](const KnownProjects&) {
            CaptureRouteCandidate c = candidate(T::waiting, u"等回复"_s);
            c.waitingFields->waitingFor = u"  "_s;
            return QList{c};
        }) << incomplete;
        QTest::newRow("unknown project") << ReviewedList([](const KnownProjects& k) {
            QList<CaptureRouteCandidate> list = several(T::task, 2, k.live);
            list[1].projectID = Ids::newId();
            return list;
        }) << incomplete;
        // This list keeps all the limits of a review: beside the project there is one item, and a
        // single one needs no project of its own. The body is refused later, by the rules of the
        // record, hence the other message.
        QTest::newRow("body of 20001") << ReviewedList([](const KnownProjects&) {
            CaptureRouteCandidate c = candidate(T::note, u"会议纪要"_s);
            c.body = QString(20001, u'字');
            return QList{candidate(T::project, u"客户报价"_s), c};
        }) << u"确认失败，确认稿仍已保留。"_s;
    }
    void refusedListWritesNoObjects() {
        QFETCH(ReviewedList, list);
        QFETCH(QString, message);
        CaptureFixture f;
        // No row here names a deleted project, so that identifier stays null.
        const KnownProjects known{storedProject(f, u"官网改版"_s).id, {}};
        // The stored capture has one candidate, unlike the lists of 21, 6 or 2 in some rows, so
        // the size of the kept draft shows that it is the reviewed list that was saved.
        const QUuid id = reviewCapture(f, {candidate(CaptureCandidateType::task, u"发报价"_s)});
        const QList<CaptureRouteCandidate> reviewed = list(known);
        f.store->confirm(id, reviewed);
        QCOMPARE(f.store->errorMessage(), std::optional(message));
        QVERIFY(f.fileArray("tasks").isEmpty());
        QVERIFY(f.fileArray("contextRecords").isEmpty());
        // The one project is the live one from the set-up; none of the candidates became a
        // project.
        QCOMPARE(f.fileArray("projects").size(), 1);
        const QJsonObject stored = f.fileCapture(id);
        QCOMPARE(stored.value("status").toString(), u"needs_review"_s);
        // The whole list is kept even when it is over the limit, so the user can cut it down
        // without losing any of it.
        QCOMPARE(stored.value("pendingCommitCandidates").toArray().size(), reviewed.size());
        QVERIFY(stored.value("committedObjectRefs").toArray().isEmpty());
    }

    // The next live start resumes captures left received or parsing; one
    // whose engine had already answered is finished with that answer.
    void pendingCapturesResumeAtStartUp() {
        CaptureFixture f;
        const QUuid stage = AmbrelStoreTestAccess::stage(*f.store).id;
        // Stores a capture as far along as the given course takes it and returns it as stored.
        // Each gets its own minute after the anchor, so their times differ. The store is not told:
        // the restart below is what reads them.
        const auto stored = [&](qint64 minutes, const std::function<void(CaptureWorkflow&)>& course) {
            const QDateTime at = anchor.addSecs(60 * minutes);
            CaptureWorkflow workflow(AmbrelCapture::received(stage, quoteText, TaskSource::macText, at, at));
            course(workflow);
            f.repository().upsert(workflow.capture());
            return workflow.capture();
        };
        const AmbrelCapture received = stored(1, [](CaptureWorkflow&) {});
        const AmbrelCapture parsing =
            stored(2, [](CaptureWorkflow& w) { w.beginParsing(Ids::newId(), anchor); });
        AmbrelCapture answered = stored(3, [](CaptureWorkflow& w) { w.beginParsing(Ids::newId(), anchor); });
        // Left with the status parsing but with its answer filled in, as if the run had ended
        // between the engine's answer and the last step. Both engines are off in this fixture, so
        // a new split would carry the rules' version; keeping the endpoint's proves that the
        // answer was used.
        answered.routeCandidates = {candidate(CaptureCandidateType::task, u"接着整理"_s)};
        answered.routerMode = u"custom_api_pending"_s;
        answered.routerVersion = u"mac-custom-api-1"_s;
        f.repository().upsert(answered);
        // A failed capture waits for a retry and an asking one for the user's answers. Neither may
        // be started again by itself.
        const AmbrelCapture failed = stored(4, [](CaptureWorkflow& w) {
            w.beginParsing(Ids::newId(), anchor);
            w.fail(u"PARSER_FAILED"_s, anchor);
        });
        const AmbrelCapture asking = stored(5, [](CaptureWorkflow& w) {
            w.beginParsing(Ids::newId(), anchor);
            w.requestClarification({CaptureClarificationQuestion(u"q1"_s, u"哪位客户？"_s, u"决定项目"_s)}, 1,
                                   anchor);
        });
        const QJsonObject failedBefore = f.fileCapture(failed.id);
        const QJsonObject askingBefore = f.fileCapture(asking.id);

        f.restart();
        for (const QUuid& id : {received.id, parsing.id, answered.id})
            QVERIFY(f.store->isParsing(id));
        QVERIFY(!f.store->isParsing(failed.id));
        QVERIFY(!f.store->isParsing(asking.id));
        for (const QUuid& id : {received.id, parsing.id, answered.id})
            QVERIFY(f.waitForParse(id));

        for (const QUuid& id : {received.id, parsing.id}) {
            QCOMPARE(f.fileCapture(id).value("status").toString(), u"needs_review"_s);
            QCOMPARE(f.fileCapture(id).value("routerVersion").toString(), u"mac-local-rules-1"_s);
        }
        const AmbrelCapture finished = f.capture(answered.id);
        QCOMPARE(finished.status, CaptureStatus::needsReview);
        QCOMPARE(finished.routerVersion, std::optional(u"mac-custom-api-1"_s));
        QCOMPARE(titlesOf(finished.routeCandidates), QStringList{u"接着整理"_s});
        // The same request identifier means that the old parse was finished and no new one begun.
        QCOMPARE(finished.parseRequestID, answered.parseRequestID);
        // The whole JSON object is compared, so a change to any stored field would show.
        QCOMPARE(f.fileCapture(failed.id), failedBefore);
        QCOMPARE(f.fileCapture(asking.id), askingBefore);
        QVERIFY(!f.store->errorMessage());
    }

    // An engine that answers after its parse was cancelled by a retry: the
    // late answer is dropped, the newer parse's answer is stored.
    void lateAnswerAfterRetryIsDropped() {
        auto owned = std::make_unique<GatedProvider>();
        // The fixture takes over the provider, so this reference is kept to steer it. It is good
        // as long as the fixture's store lives.
        GatedProvider& engine = *owned;
        CaptureFixture f(true, false, std::move(owned));
        // Handed out in this order: the call that passes the gate first gets the old answer.
        engine.answerNext(CaptureCandidateProviderResult::candidates(
            {candidate(CaptureCandidateType::task, u"旧的答案"_s)}));
        engine.answerNext(CaptureCandidateProviderResult::candidates(
            {candidate(CaptureCandidateType::task, u"新的答案"_s)}));
        f.store->setComposerText(quoteText);
        f.store->submitCapture();
        const QUuid id = f.store->captures().first().id;
        QVERIFY(engine.waitEntered());
        f.store->retry(id);
        QTest::qWait(50); // the newer parse is now queued behind the running call
        // Frees the cancelled call. It takes the old answer along and returns it to a parse that
        // no longer counts, and the newer parse can then enter.
        engine.gate.release();
        QVERIFY(engine.waitEntered());
        engine.gate.release();
        QVERIFY(f.waitForParse(id));
        QCOMPARE(titlesOf(f.capture(id).routeCandidates), QStringList{u"新的答案"_s});
        // The whole file is searched, so the old answer may not have been saved under any key.
        QVERIFY(!f.bytes().contains(u"旧的答案"_s.toUtf8()));
        QCOMPARE(f.capture(id).status, CaptureStatus::needsReview);
        QVERIFY(!f.store->errorMessage());
    }

    // A store that goes while its engine calls (a capture's parse, the
    // status check) still run waits for them once it has cancelled them:
    // none runs on after it, into the end of the process.
    void noEngineCallOutlivesTheStore() {
        // Held by the test as well, because the provider is destroyed with the store and its count
        // has to be read after that.
        auto running = std::make_shared<std::atomic<int>>(0);
        CaptureFixture f(true, false, std::make_unique<WindingDownProvider>(running));
        f.store->setComposerText(quoteText);
        f.store->submitCapture();
        // Without a call under way there would be nothing to wait for, and the zero below would
        // prove nothing.
        QVERIFY(QTest::qWaitFor([&] { return running->load() > 0; }, 30000));
        // Destroying the store has to cancel the calls and block until they return, which takes at
        // least the 300 ms of winding down.
        f.store.reset();
        QCOMPARE(running->load(), 0);
    }

    // Answers given twice before the parse starts leave one parse, with the
    // newer answers; answers while the engine works are not taken.
    void newerAnswersLeaveOneParse() {
        auto owned = std::make_unique<GatedProvider>();
        GatedProvider& engine = *owned;
        CaptureFixture f(true, false, std::move(owned));
        engine.answerNext(CaptureCandidateProviderResult::clarification(
            {CaptureClarificationQuestion(u"q1"_s, u"哪位客户？"_s, u"决定项目"_s)}));
        engine.answerNext(
            CaptureCandidateProviderResult::candidates({candidate(CaptureCandidateType::task, u"发报价"_s)}));
        // Opened in advance, because submit() waits for the parse itself and the test could not
        // open the gate in the meantime.
        engine.gate.release();
        const QUuid id = f.submit(quoteText);
        QCOMPARE(f.capture(id).status, CaptureStatus::needsClarification);
        // Uses up the permit of the first call. Left in place, it would let waitEntered() below
        // return before the second call has come.
        QVERIFY(engine.entered.tryAcquire());

        f.store->continueClarification(id, {{u"q1"_s, u"王总"_s}});
        // Follows at once, with no event loop in between, so the first answers have not started a
        // parse yet and are replaced.
        f.store->continueClarification(id, {{u"q1"_s, u"李总"_s}});
        QVERIFY(engine.waitEntered());
        // Comes while the engine is at work on 李总. It is passed over without an error, and the
        // checks below find no trace of it.
        f.store->continueClarification(id, {{u"q1"_s, u"张总"_s}});
        QVERIFY(!f.store->errorMessage());
        engine.gate.release();
        QVERIFY(f.waitForParse(id));
        // Leaves time for a third call that should not come. It would be recorded on entering,
        // before the gate, so the count of 2 would show it even with the gate shut.
        QTest::qWait(100);
        QCOMPARE(engine.answersSeen().size(), 2);
        // The first call had no answers to see. The second saw the later of the two given in a
        // row.
        QCOMPARE(engine.answersSeen().last(), (QMap<QString, QString>{{u"q1"_s, u"李总"_s}}));
        const AmbrelCapture done = f.capture(id);
        QCOMPARE(done.status, CaptureStatus::needsReview);
        QCOMPARE(done.clarificationAnswers, (QMap<QString, QString>{{u"q1"_s, u"李总"_s}}));
        QCOMPARE(f.fileCapture(id).value("clarificationAnswers").toObject().value("q1").toString(),
                 u"李总"_s);
    }

    // Putting a capture aside goes back to the overview and its project.
    void leavingACaptureForLater() {
        CaptureFixture f;
        const AmbrelProject project = storedProject(f, u"官网改版"_s);
        // Chosen first, so that there is a project to come back to once the capture is put aside.
        f.store->selectProject(project.id);
        const QUuid id = reviewCapture(f, {candidate(CaptureCandidateType::task, u"发报价"_s)});
        f.store->selectSection(AmbrelSection::inbox);
        f.store->selectCapture(id);
        const QByteArray before = f.bytes();

        // An identifier that is not the capture on show must change nothing, neither the section
        // nor the selection.
        f.store->leaveCaptureForLater(Ids::newId());
        QCOMPARE(f.store->selectedSection(), AmbrelSection::inbox);
        QCOMPARE(f.store->selectedEntity(), std::optional(AmbrelEntitySelection::capture(id)));

        f.store->leaveCaptureForLater(id);
        QCOMPARE(f.store->selectedSection(), AmbrelSection::ambrel);
        QCOMPARE(f.store->selectedEntity(), std::optional(AmbrelEntitySelection::project(project.id)));
        QCOMPARE(f.capture(id).status, CaptureStatus::needsReview);
        // Leaving is a matter of the view alone: the capture still needs review and the file is
        // the same to the byte.
        QCOMPARE(f.bytes(), before);
    }
};

// Runs with a QCoreApplication, so no display is needed. The test class is declared in a source
// file and has Q_OBJECT, so its moc output is included after it.
QTEST_GUILESS_MAIN(TestAmbrelStoreCapture)
#include "tst_AmbrelStoreCapture.moc"
