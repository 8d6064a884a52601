#pragma once

#include "FailingWriter.h"
#include "StoreTestSupport.h"
#include "engines/CustomAPICaptureProvider.h"
#include "engines/LocalCodexExecProvider.h"
#include "engines/MemorySecretStore.h"
#include "engines/ModelAPICredentialStore.h"
#include "planning/CodexCapturePlan.h"
#include "support/Clock.h"

#include "core/planning/PlanFixtures.h"
#include "persistence/engines/LoopbackHTTPServer.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

// A live store on a data file in a temporary folder, with its engine switches
// set and the model endpoint pointed at an HTTP server of the test's own.
class CaptureFixture {
public:
    explicit CaptureFixture(bool codex = false, bool customAPI = false,
                            std::unique_ptr<CaptureCandidateProvider> codexProvider = nullptr,
                            AmbrelLaunchMode mode = AmbrelLaunchMode::live,
                            std::chrono::milliseconds codexLimit = std::chrono::seconds(10))
        : clock(std::make_shared<FixedClock>(PlanFixtures::anchor)),
          settings(std::make_shared<MemorySettings>()), m_mode(mode), m_codexLimit(codexLimit) {
        settings->setValue(QStringLiteral("localCodexCaptureEnabled"), codex);
        settings->setValue(QStringLiteral("customAPICaptureEnabled"), customAPI);
        m_services.settings = settings;
        m_services.clock = clock;
        m_services.dataFileLocation = dataFile();
        m_services.arguments = QStringList{QStringLiteral("ambrel")};
        m_services.notificationCenter = std::make_shared<FakeNotificationCenter>();
        // The endpoint's configuration goes through the credential store, as
        // the settings would leave it.
        m_services.secrets = std::make_shared<MemorySecretStore>();
        ModelAPICredentialStore(m_services.secrets)
            .save(ModelAPIConfiguration(ModelAPIProviderKind::openAICompatible,
                                        server.url(QStringLiteral("/v1")), QStringLiteral("m-1"),
                                        QStringLiteral("sk-test")));
        start(std::move(codexProvider));
    }

    // The keyring the store reads, to make it fail.
    MemorySecretStore& keyring() { return static_cast<MemorySecretStore&>(*m_services.secrets); }

    // A store whose requests to the model endpoint end at this deadline.
    void setModelDeadline(std::chrono::milliseconds deadline) {
        m_services.modelEndpointDeadline = deadline;
        restart();
    }

    // A new store on the same data file and settings, as at the next launch.
    void restart() {
        store.reset();
        start(nullptr);
    }

    // The same, with reminders going to `center`.
    void restartWith(std::shared_ptr<NotificationCenter> center) {
        m_services.notificationCenter = std::move(center);
        restart();
    }

    // The local Codex engine, played by a script in `folder`/bin that answers
    // every run with the plan last given to codexAnswers(); without a script
    // the executable is missing.
    static std::unique_ptr<CaptureCandidateProvider>
    codexIn(const QString& folder, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        QDir().mkpath(folder + QStringLiteral("/bin"));
        QDir().mkpath(folder + QStringLiteral("/tmp"));
        const QMap<QString, QString> environment{
            {QStringLiteral("HOME"), folder},
            {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:") + folder + QStringLiteral("/bin")}};
        return std::make_unique<LocalCodexExecProvider>(nullptr, std::nullopt, environment,
                                                        folder + QStringLiteral("/tmp"), limit);
    }
    QString codexFolder() const { return dir.path() + QStringLiteral("/codex"); }
    int codexRuns() const { return fileBytes(codexFolder() + QStringLiteral("/runs")).count('\n'); }
    // What the last run read on its standard input.
    QByteArray codexPrompt() const { return fileBytes(codexFolder() + QStringLiteral("/prompt")); }
    void codexAnswers(const CodexCapturePlan& plan) {
        codexAnswersText(QJsonDocument(plan.toJson()).toJson(QJsonDocument::Compact));
    }
    // Answers with these bytes as its last message, whatever they hold.
    void codexAnswersText(const QByteArray& answer) {
        const QString folder = codexFolder();
        QFile planFile(folder + QStringLiteral("/plan.json"));
        QVERIFY(planFile.open(QIODevice::WriteOnly));
        planFile.write(answer);
        planFile.close();
        codexScript("cat '" + QFile::encodeName(folder) + "/plan.json' > \"$result\"\n");
    }
    // A Codex installed but never signed in: its login status says so.
    void codexSignedOut() {
        QFile script(codexFolder() + QStringLiteral("/bin/codex"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho 'Not logged in'\nexit 1\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // A run that ends with `body`; "$result" names the file for its answer.
    void codexScript(const QByteArray& body) {
        const QString folder = codexFolder();
        QFile script(folder + QStringLiteral("/bin/codex"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QByteArray("#!/bin/sh\n") +
                     "if [ \"$1\" = login ]; then echo 'Logged in using ChatGPT'; exit 0; fi\n"
                     "while [ $# -gt 0 ]; do\n"
                     "  case \"$1\" in --output-last-message) result=\"$2\";; esac\n"
                     "  shift\n"
                     "done\n"
                     "cat > '" +
                     QFile::encodeName(folder) + "/prompt'\n" + "echo run >> '" + QFile::encodeName(folder) +
                     "/runs'\n" + body);
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString dataFile() const { return dir.path() + QStringLiteral("/Ambrel/ambrel-v1.json"); }
    FileAmbrelRepository& repository() { return AmbrelStoreTestAccess::repository(*store); }

    // The model's next answer (and every later one) is this plan.
    void modelAnswers(const CodexCapturePlan& plan, int delayMs = 0) {
        const QString text = QString::fromUtf8(QJsonDocument(plan.toJson()).toJson(QJsonDocument::Compact));
        server.route("/v1/chat/completions", ScriptedReply{200, {}, chatReply(text), -1, delayMs, 0});
    }
    void modelFails(int status = 500) {
        server.route("/v1/chat/completions", ScriptedReply{status, {}, "{}", -1, 0, 0});
    }
    // The model's text is this, whatever it holds.
    void modelAnswersText(const QString& text) {
        server.route("/v1/chat/completions", ScriptedReply{200, {}, chatReply(text), -1, 0, 0});
    }

    // Submits `text` and waits until its parse has ended.
    QUuid submit(const QString& text) {
        store->setComposerText(text);
        store->submitCapture();
        if (store->captures().isEmpty())
            return {};
        const QUuid id = store->captures().first().id;
        waitForParse(id);
        return id;
    }
    bool waitForParse(QUuid id) {
        return QTest::qWaitFor([this, id] { return !store->isParsing(id); }, 15000);
    }

    AmbrelCapture capture(const QUuid& id) const {
        for (const AmbrelCapture& c : store->captures())
            if (c.id == id)
                return c;
        return AmbrelCapture::received(std::nullopt, QString(), TaskSource::macText, {}, {});
    }

    // The data file as written, one array per record kind, once the
    // store's writes have ended.
    QJsonObject file() const { return QJsonDocument::fromJson(bytes()).object(); }
    QByteArray bytes() const {
        if (store && !writesEnded(*store))
            qWarning("the store's writes did not end");
        return fileBytes(dataFile());
    }
    QJsonArray fileArray(const char* key) const { return file().value(QLatin1String(key)).toArray(); }
    QJsonObject fileCapture(const QUuid& id) const {
        for (const QJsonValue& v : fileArray("captures"))
            if (v.toObject().value(QStringLiteral("id")).toString() == Ids::text(id))
                return v.toObject();
        return {};
    }

    // Every later write fails: the data file's place is taken by a folder.
    void failWrites() {
        QFile::remove(dataFile());
        QVERIFY(QDir().mkpath(dataFile()));
    }
    void restoreWrites() { QVERIFY(QDir(dataFile()).removeRecursively()); }

    // From now on the store saves through a writer the test counts.
    std::shared_ptr<FailingWriter> countWrites() {
        if (!writesEnded(*store))
            qWarning("the store's writes did not end");
        auto writer = std::make_shared<FailingWriter>();
        AmbrelStoreTestAccess::replaceRepository(*store, std::make_unique<FileAmbrelRepository>(dataFile(), writer));
        store->reload();
        return writer;
    }

    QTemporaryDir dir;
    LoopbackHTTPServer server;
    std::shared_ptr<FixedClock> clock;
    std::shared_ptr<MemorySettings> settings;
    std::unique_ptr<AmbrelStore> store;

private:
    void start(std::unique_ptr<CaptureCandidateProvider> codexProvider) {
        store = std::make_unique<AmbrelStore>(
            nullptr, m_mode, codexProvider ? std::move(codexProvider) : codexIn(codexFolder(), m_codexLimit),
            m_services);
    }

    AmbrelStoreServices m_services;
    AmbrelLaunchMode m_mode;
    std::chrono::milliseconds m_codexLimit;
};
