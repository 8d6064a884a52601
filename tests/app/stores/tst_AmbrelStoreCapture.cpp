#include "CaptureFixture.h"
#include "capture/CaptureWorkflow.h"
#include "repository/FileAmbrelRepository.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace PlanFixtures;

namespace {

const QString quoteText = u"给客户发报价"_s;

// A project and a task that belongs to it.
CodexCapturePlan projectPlan() {
    CodexObjectPlan send = task(u"t1"_s, u"发报价"_s, quoteText);
    send.newProjectRef = u"p1"_s;
    return plan({project(u"p1"_s, u"客户报价"_s, quoteText)}, {send});
}

CodexCapturePlan questionPlan(const QString& id) {
    return CodexCapturePlan(true, {CodexClarificationQuestion(id, u"哪位客户？"_s, u"决定项目"_s)}, {}, {});
}

QStringList titlesOf(const QList<CaptureRouteCandidate>& candidates) {
    QStringList titles;
    for (const CaptureRouteCandidate& c : candidates)
        titles.append(c.title);
    return titles;
}

CaptureRouteCandidate candidate(CaptureCandidateType type, const QString& title) {
    CaptureRouteCandidate c(type, title, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.9, title);
    if (type == CaptureCandidateType::project)
        c.projectFields = CaptureProjectFields(u"按时交付"_s);
    if (type == CaptureCandidateType::task)
        c.taskFields = CaptureTaskFields();
    if (type == CaptureCandidateType::waiting)
        c.waitingFields = CaptureWaitingFields(u"客户"_s, std::nullopt);
    return c;
}

} // namespace

class TestAmbrelStoreCapture : public QObject {
    Q_OBJECT

    // A capture waiting for review with these candidates, stored directly.
    QUuid reviewCapture(CaptureFixture& f, const QList<CaptureRouteCandidate>& candidates,
                        const QString& rawText = quoteText) {
        AmbrelCapture c = AmbrelCapture::received(AmbrelStoreTestAccess::stage(*f.store).id, rawText,
                                                  TaskSource::macText, anchor, anchor);
        c.status = CaptureStatus::needsReview;
        c.routeCandidates = candidates;
        f.repository().upsert(c);
        f.store->reload();
        return c.id;
    }

private slots:
    // The rules alone: submit, parse, confirm, and the data file read back.
    void rulesSplitAndConfirm() {
        CaptureFixture f;
        QStringList labels;
        connect(f.store.get(), &AmbrelStore::captureActivityLabelChanged, this,
                [&] { labels.append(f.store->captureActivityLabel().value_or(QString())); });
        const QUuid id = f.submit(u"  明天下午三点给客户发报价\n"_s);
        QVERIFY(!id.isNull());
        QCOMPARE(f.store->composerText(), QString());
        QCOMPARE(labels.first(), u"已安全保存"_s);
        QCOMPARE(labels.last(), u"已拆成 0 个项目和 1 个待办，去确认"_s);
        QVERIFY(!labels.contains(u"本机 Codex 与自定义 API 均未完成，已改用本机规则整理"_s));

        const QJsonObject stored = f.fileCapture(id);
        QCOMPARE(stored.value("rawText").toString(), u"明天下午三点给客户发报价"_s);
        QCOMPARE(stored.value("status").toString(), u"needs_review"_s);
        QCOMPARE(stored.value("routerVersion").toString(), u"mac-local-rules-1"_s);
        QCOMPARE(stored.value("routerMode").toString(), u"local_rules_pending"_s);
        QCOMPARE(f.store->selectedEntity(), std::optional(AmbrelEntitySelection::capture(id)));
        QVERIFY(!f.store->errorMessage());

        const AmbrelCapture reviewed = f.capture(id);
        QVERIFY(f.store->canConfirmCapture(reviewed));
        f.store->confirm(id);
        QVERIFY(!f.store->errorMessage());
        QCOMPARE(f.store->captureActivityLabel(), std::optional(u"已确认入库"_s));
        const QJsonArray tasks = f.fileArray("tasks");
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks[0].toObject().value("id").toString(), Ids::text(reviewed.routeCandidates[0].id));
        QCOMPARE(f.fileCapture(id).value("status").toString(), u"committed"_s);
        QCOMPARE(f.capture(id).committedObjectRefs,
                 QList{AmbrelObjectReference(AmbrelObjectType::task, reviewed.routeCandidates[0].id)});

        // A second click finds the capture committed and writes nothing.
        const QByteArray before = fileBytes(f.dataFile());
        f.store->confirm(id);
        f.store->confirm(id, reviewed.routeCandidates);
        QCOMPARE(fileBytes(f.dataFile()), before);
        QVERIFY(!f.store->errorMessage());
    }

    void submissionLimits_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("message");
        QTest::newRow("blank") << u" \n\t "_s << false << false;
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
        QCOMPARE(f.store->composerText(), stored ? QString() : text);
        QCOMPARE(f.store->errorMessage().value_or(QString()).startsWith(u"记录失败："_s), message);
        QCOMPARE(f.fileArray("captures").size(), stored ? 1 : 0);
        if (stored)
            QVERIFY(f.waitForParse(f.store->captures().first().id));
    }

    // A write that fails keeps the text in the composer and no capture in
    // memory, so trying again stores exactly one.
    void failedSubmissionLeavesNothing() {
        CaptureFixture f;
        f.failWrites();
        f.store->setComposerText(quoteText);
        f.store->submitCapture();
        QVERIFY(f.store->errorMessage().value_or(QString()).startsWith(u"记录失败："_s));
        QCOMPARE(f.store->composerText(), quoteText);
        f.store->reload();
        QVERIFY(f.store->captures().isEmpty());
        f.restoreWrites();
        const QUuid id = f.submit(quoteText);
        QCOMPARE(f.store->captures().size(), 1);
        QCOMPARE(f.fileArray("captures").size(), 1);
        QCOMPARE(f.capture(id).status, CaptureStatus::needsReview);
    }

    void memoryModeSaysSo() {
        QTemporaryDir dir;
        const QString path = dir.path() + u"/ambrel-v1.json"_s;
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not json");
        broken.close();
        AmbrelStoreServices services;
        services.settings = std::make_shared<MemorySettings>();
        services.settings->setValue(u"localCodexCaptureEnabled"_s, false);
        services.settings->setValue(u"customAPICaptureEnabled"_s, false);
        services.clock = std::make_shared<FixedClock>(anchor);
        services.dataFileLocation = path;
        services.arguments = QStringList{u"ambrel"_s};
        AmbrelStore store(nullptr, AmbrelLaunchMode::live, nullptr, services);
        QVERIFY(store.runsInMemory());
        store.setComposerText(quoteText);
        store.submitCapture();
        QCOMPARE(store.captureActivityLabel(), std::optional(u"已记录，仅保存在本次运行的内存中"_s));
        const QUuid id = store.captures().first().id;
        QVERIFY(QTest::qWaitFor([&] { return !store.isParsing(id); }, 15000));
        QCOMPARE(fileBytes(path), QByteArray("not json"));
    }

    // The model endpoint splits into a project and its task; both reach the
    // data file, linked, under the candidates' identifiers.
    void modelEndpointSplitAndConfirm() {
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

        f.store->confirm(id, reviewed.routeCandidates);
        QVERIFY(!f.store->errorMessage());
        const QJsonArray projects = f.fileArray("projects");
        const QJsonArray tasks = f.fileArray("tasks");
        QCOMPARE(projects.size(), 1);
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(projects[0].toObject().value("title").toString(), u"客户报价"_s);
        QCOMPARE(tasks[0].toObject().value("projectID").toString(), projects[0].toObject().value("id").toString());
        const QJsonObject committed = f.fileCapture(id);
        QCOMPARE(committed.value("status").toString(), u"committed"_s);
        QVERIFY(!committed.contains("pendingCommitCandidates") || committed.value("pendingCommitCandidates").isNull());
        const QJsonArray refs = committed.value("committedObjectRefs").toArray();
        QCOMPARE(refs.size(), 2);
        QCOMPARE(refs[0].toObject().value("id").toString(), projects[0].toObject().value("id").toString());
    }

    // Which engines run, and the texts the user sees on the way.
    void fallback_data() {
        QTest::addColumn<bool>("codex");
        QTest::addColumn<bool>("customAPI");
        QTest::addColumn<int>("endpointStatus");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("version");
        QTest::newRow("both fail") << true << true << 500
                                   << u"本机 Codex 与自定义 API 均未完成，已改用本机规则整理"_s
                                   << u"mac-local-rules-1"_s;
        QTest::newRow("codex fails, endpoint off") << true << false << 0
                                                   << u"本机 Codex未完成，已改用本机规则整理"_s
                                                   << u"mac-local-rules-1"_s;
        QTest::newRow("endpoint fails") << false << true << 502 << u"自定义 API未完成，已改用本机规则整理"_s
                                        << u"mac-local-rules-1"_s;
        QTest::newRow("codex fails, endpoint answers") << true << true << 200 << QString() << u"mac-custom-api-1"_s;
    }
    void fallback() {
        QFETCH(bool, codex);
        QFETCH(bool, customAPI);
        QFETCH(int, endpointStatus);
        QFETCH(QString, notice);
        QFETCH(QString, version);
        CaptureFixture f(codex, customAPI);
        if (endpointStatus == 200)
            f.modelAnswers(projectPlan());
        else
            f.modelFails(endpointStatus);
        QStringList labels;
        connect(f.store.get(), &AmbrelStore::captureActivityLabelChanged, this,
                [&] { labels.append(f.store->captureActivityLabel().value_or(QString())); });
        const QUuid id = f.submit(quoteText);
        const AmbrelCapture parsed = f.capture(id);
        QCOMPARE(parsed.status, CaptureStatus::needsReview);
        QCOMPARE(parsed.routerVersion, std::optional(version));
        if (!notice.isEmpty()) {
            const qsizetype at = labels.indexOf(notice);
            QVERIFY2(at >= 0, qPrintable(labels.join(u" | "_s)));
            QCOMPARE(labels.value(at + 1), u"正在用本机规则整理"_s);
        }
        if (codex)
            QCOMPARE(f.store->localCodexStatusLabel(), u"本机 Codex 未完成，将降级为本机规则整理"_s);
        QCOMPARE(f.server.requests().size(), customAPI ? 1 : 0);
        QVERIFY(!f.store->errorMessage());
    }

    // Local Codex (a stand-in script) answers: no other engine runs.
    void codexSplits() {
        CaptureFixture f(true, true);
        f.codexAnswers(projectPlan());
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
        const QByteArray before = fileBytes(f.dataFile());
        for (const QMap<QString, QString>& wrong : {QMap<QString, QString>{{u"other"_s, u"王总"_s}},
                                                     QMap<QString, QString>{{u"q1"_s, u" \n "_s}},
                                                     QMap<QString, QString>{{u"q1"_s, QString(501, u'字')}}}) {
            f.store->setErrorMessage(std::nullopt);
            f.store->continueClarification(id, wrong);
            QCOMPARE(f.store->errorMessage(), std::optional(u"请回答每个问题，每条不超过 500 字。"_s));
            QVERIFY(!f.store->isParsing(id));
        }
        QCOMPARE(fileBytes(f.dataFile()), before);
        f.store->setErrorMessage(std::nullopt);

        f.codexAnswers(questionPlan(u"q2"_s));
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
        f.store->continueClarification(id, {{u"q2"_s, QString(500, u'字')}});
        QVERIFY(f.waitForParse(id));
        const AmbrelCapture done = f.capture(id);
        QCOMPARE(done.status, CaptureStatus::needsReview);
        QCOMPARE(done.routerVersion, std::optional(u"mac-local-rules-1"_s));
        QCOMPARE(done.clarificationAnswers.size(), 2);
        QVERIFY2(labels.contains(u"本机 Codex仍无法确定，已改用本机规则整理"_s), qPrintable(labels.join(u" | "_s)));
        QCOMPARE(f.codexRuns(), 3);
        QVERIFY(!f.store->errorMessage());
    }

    // A retry while the endpoint is still answering leaves one parse, the
    // newer one; the older answer is never stored.
    void retryDuringSlowEngine() {
        CaptureFixture f(false, true);
        f.modelAnswers(plan({}, {task(u"t1"_s, u"旧的答案"_s, quoteText)}), 2000);
        f.store->setComposerText(quoteText);
        f.store->submitCapture();
        const QUuid id = f.store->captures().first().id;
        QVERIFY(QTest::qWaitFor([&] { return f.server.requests().size() == 1; }, 5000));
        f.modelAnswers(plan({}, {task(u"t1"_s, u"新的答案"_s, quoteText)}));
        f.store->retry(id);
        QVERIFY(f.store->isParsing(id));
        QVERIFY(f.waitForParse(id));
        QCOMPARE(titlesOf(f.capture(id).routeCandidates), QStringList{u"新的答案"_s});
        // Give the old answer time to arrive, had it not been cancelled.
        QTest::qWait(2200);
        QCOMPARE(titlesOf(f.capture(id).routeCandidates), QStringList{u"新的答案"_s});
        QVERIFY(!fileBytes(f.dataFile()).contains(u"旧的答案"_s.toUtf8()));
        QVERIFY(!f.store->errorMessage());
        QCOMPARE(f.capture(id).status, CaptureStatus::needsReview);
    }

    // Deleting a capture while its engine works: nothing brings it back.
    void deleteDuringParse() {
        CaptureFixture f(false, true);
        f.modelAnswers(projectPlan(), 800);
        f.store->setComposerText(quoteText);
        f.store->submitCapture();
        const QUuid id = f.store->captures().first().id;
        QVERIFY(QTest::qWaitFor([&] { return f.server.requests().size() == 1; }, 5000));
        f.store->deleteLocalCapture(id);
        QVERIFY(!f.store->isParsing(id));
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
        broken.taskFields->schedule.precision = TimePrecision::exact; // without a time: refused by the task's rules
        broken.taskFields->schedule.relation = TimeRelation::at;
        broken.projectID = project.id;
        const QUuid id = reviewCapture(f, {project, broken});
        f.store->confirm(id);
        QCOMPARE(f.store->errorMessage(), std::optional(u"确认失败，确认稿仍已保留。"_s));
        QVERIFY(f.fileArray("projects").isEmpty());
        QVERIFY(f.fileArray("tasks").isEmpty());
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
        QCOMPARE(projects[0].toObject().value("title").toString(), u"改过的标题"_s);
        QCOMPARE(projects[0].toObject().value("version").toInteger(), 2);
        QCOMPARE(f.fileArray("tasks")[0].toObject().value("projectID").toString(), Ids::text(project.id));
        QCOMPARE(f.capture(id).committedObjectRefs,
                 (QList{AmbrelObjectReference(AmbrelObjectType::project, project.id),
                        AmbrelObjectReference(AmbrelObjectType::task, send.id)}));
    }
};

QTEST_GUILESS_MAIN(TestAmbrelStoreCapture)
#include "tst_AmbrelStoreCapture.moc"
