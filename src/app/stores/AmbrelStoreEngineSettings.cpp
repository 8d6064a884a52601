// The capture engine switches, their status labels and the model endpoint
// settings. Keychain reads and writes, engine checks and the connection test
// block, so they run on pool threads; their answers are applied on the main
// thread, and only while the store still exists.
#include "engines/CustomAPICaptureProvider.h"
#include "engines/KeyringUnlockGate.h"
#include "engines/ModelAPICredentialStore.h"
#include "engines/ModelAPIReplyReading.h"
#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "stores/EngineFailureReason.h"
#include "support/Settings.h"
#include "support/OutsideTextPlain.h"
#include "support/Text.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <optional>
#include <variant>

namespace {

ModelAPICredentialStore credentialStore(const std::shared_ptr<SecretStore>& secrets) {
    return secrets ? ModelAPICredentialStore(secrets) : ModelAPICredentialStore();
}

// A keychain that cannot be read counts as no configuration.
std::optional<ModelAPIConfiguration> storedConfiguration(const std::shared_ptr<SecretStore>& secrets) {
    try {
        return credentialStore(secrets).load();
    } catch (...) {
        return std::nullopt;
    }
}

// Runs `work` on a pool thread, then `apply` with its result on the main
// thread. The future finishes after `apply` and whatever future it returns,
// or at once when the store is gone by then.
template <typename Result, typename Work, typename Apply>
QFuture<void> inBackground(AmbrelStore* store, Work work, Apply apply) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    QPointer<AmbrelStore> weak(store);
    QThreadPool::globalInstance()->start([ticket = store->engineWorkTicket(), weak, promise,
                                          work = std::optional<Work>(std::move(work)), apply]() mutable {
        Result result = (*work)();
        // The check is done: what it held goes before the store may.
        work.reset();
        ticket.reset();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, promise, apply, result] {
                if (!weak) {
                    promise->finish();
                    return;
                }
                QFuture<void> then = apply(*weak, result);
                if (then.isFinished()) {
                    promise->finish();
                    return;
                }
                then.then(QCoreApplication::instance(), [promise] { promise->finish(); });
            },
            Qt::QueuedConnection);
    });
    return future;
}

QFuture<void> done() {
    return QtFuture::makeReadyFuture();
}

using Wording = std::function<QString()>;

// A fixed text, worded in the language in effect whenever it is shown.
Wording worded(const char16_t* key) {
    return [key] { return L(QString::fromUtf16(key)); };
}

// Why the engine refuses a configuration, in the form's own words. The
// checks the form always made come first; the rest say what to change.
QString invalidConfigurationLabel(const ModelAPIConfiguration& configuration) {
    const QString scheme = configuration.baseURL.scheme().toLower();
    if ((scheme != u"http" && scheme != u"https") || configuration.baseURL.host().isEmpty() ||
        Text::isBlank(configuration.model) || configuration.apiKey.isEmpty())
        return L(QStringLiteral("配置无效：请检查服务地址（http/https）、模型名和接口密钥"));
    if (containsControlCharacter(configuration.apiKey))
        return L(QStringLiteral("配置无效：接口密钥含有控制字符"));
    if (configuration.baseURL.hasQuery() || configuration.baseURL.hasFragment())
        return L(QStringLiteral("配置无效：服务地址不能包含查询参数或片段"));
    return L(QStringLiteral("配置无效：明文 http 只能用于本机地址，请改用 https"));
}

// Whether a key stored for `stored` may go to `baseURL` under `kind`: the
// same protocol, scheme, host and port. Otherwise a new address (typed by
// mistake or by someone else at this desk) would receive the old key.
bool sameOrigin(const ModelAPIConfiguration& stored, ModelAPIProviderKind kind, const QUrl& baseURL) {
    const auto defaultPort = [](const QUrl& url) { return url.scheme().toLower() == u"https" ? 443 : 80; };
    return stored.kind == kind && stored.baseURL.scheme().toLower() == baseURL.scheme().toLower() &&
           stored.baseURL.host().toLower() == baseURL.host().toLower() &&
           stored.baseURL.port(defaultPort(stored.baseURL)) == baseURL.port(defaultPort(baseURL));
}

// What to look at after a failed test, by what failed.
const char16_t* connectionAdvice(const CustomAPICaptureProviderError& error) {
    switch (error.code()) {
    case CustomAPICaptureProviderError::httpStatus:
        if (error.status() == 401 || error.status() == 403)
            return u"请检查接口密钥";
        // The reason already says when to try again.
        if (error.status() == 429)
            return nullptr;
        // A server of the other protocol has no such path either.
        if (error.status() == 404)
            return u"请检查协议、服务地址和模型名";
        if (error.status() >= 500)
            return u"服务器出错，请稍后再试或查看服务器日志";
        return u"请检查服务地址、模型名和接口密钥";
    case CustomAPICaptureProviderError::networkFailed:
        return u"请检查服务地址，并确认服务器正在运行";
    // A web page or another service's reply at that address.
    case CustomAPICaptureProviderError::unreadableReply:
        return u"请检查协议、服务地址和模型名";
    case CustomAPICaptureProviderError::timedOut:
        return u"请稍后再试，或换一个回复更快的模型";
    default:
        return nullptr;
    }
}

// The address and model a form gives, read alike by Save and by Test, so
// the test refuses what Save refuses; none when either is unusable.
struct FormAddress {
    QUrl baseURL;
    QString model;
};

std::optional<FormAddress> formAddress(const QString& baseURLText, const QString& model) {
    const QString urlText = Text::trimmed(baseURLText);
    QUrl baseURL(urlText, QUrl::StrictMode);
    QString trimmedModel = Text::trimmed(model);
    if (urlText.isEmpty() || !baseURL.isValid() || trimmedModel.isEmpty())
        return std::nullopt;
    return FormAddress{std::move(baseURL), std::move(trimmedModel)};
}

// The configuration a form describes, with the key it may use: the one typed
// (used as typed, never trimmed), else the stored one, but only for the
// service it was given to; otherwise the reason in the form's own words.
std::variant<ModelAPIConfiguration, Wording> formConfiguration(const std::shared_ptr<SecretStore>& secrets,
                                                               ModelAPIProviderKind kind, const QUrl& baseURL,
                                                               const QString& trimmedModel,
                                                               const std::optional<QString>& apiKey) {
    QString key;
    bool keyFromOtherOrigin = false;
    if (apiKey && !apiKey->isEmpty()) {
        key = *apiKey;
    } else if (const std::optional<ModelAPIConfiguration> stored = storedConfiguration(secrets)) {
        key = stored->apiKey;
        keyFromOtherOrigin = !sameOrigin(*stored, kind, baseURL);
    }
    const ModelAPIConfiguration configuration{kind, baseURL, trimmedModel, key};
    if (!configuration.isValid()) {
        // The wording keeps no key: a stand-in of the same kind
        // (none, or one without control characters) gives the same reason.
        if (containsControlCharacter(key))
            return worded(u"配置无效：接口密钥含有控制字符");
        const ModelAPIConfiguration keyless{kind, baseURL, trimmedModel,
                                            key.isEmpty() ? QString() : QStringLiteral("k")};
        return Wording([keyless] { return invalidConfigurationLabel(keyless); });
    }
    if (keyFromOtherOrigin)
        return worded(u"配置无效：服务地址或协议已更改，请重新填写接口密钥");
    return configuration;
}

// The model endpoint's status after a check of its availability.
Wording endpointStatusWording(CaptureCandidateProviderAvailability availability,
                              const std::shared_ptr<SecretStore>& secrets, const KeyringUnlockGate& gate) {
    // Nothing could be read: the configuration may well be there.
    if (availability != CaptureCandidateProviderAvailability::available && gate.isLocked())
        return worded(u"系统密钥环已锁定，读不到已保存的配置。请点按“解锁密钥环”并在提示中输入登录密码，或先在“密码和密钥”等密钥环工具中解锁，再点按它。");
    if (availability == CaptureCandidateProviderAvailability::notConfigured)
        return worded(u"未配置");
    if (availability != CaptureCandidateProviderAvailability::available)
        return [availability] { return label(availability); };
    // The configuration may be gone since the check: then no summary.
    // The label keeps what the summary names, never the key.
    std::optional<ModelAPIConfiguration> stored = storedConfiguration(secrets);
    if (!stored || !stored->isValid())
        return worded(u"已配置");
    const ModelAPIConfiguration shown{stored->kind, stored->baseURL, stored->model, QString()};
    return [shown] { return L(QStringLiteral("已配置：%@"), {shown.summaryLabel()}); };
}

// The outcome of one connection test in the settings' words.
Wording connectionTestWording(const CustomAPICaptureProvider& provider, std::chrono::milliseconds deadline,
                              const ParseCancellationToken& cancellation) {
    try {
        // A reasoning model's thoughts are no reply; a block that never closes leaves none.
        const QString reply =
            ModelAPIReplyReading::withoutReasoning(provider.sendTestMessage(cancellation)).value_or(QString());
        if (reply.isEmpty())
            return worded(u"连接成功");
        // The reply is shown as plain text, cut to 20 characters as users count them.
        // Line breaks, controls and direction overrides do not act on the label.
        const QString shown = Text::graphemePrefix(OutsideText::plain(reply, false), 20);
        return [shown] { return L(QStringLiteral("连接成功，模型回复：%@"), {shown}); };
    } catch (const CustomAPICaptureProviderError& error) {
        if (error.code() == CustomAPICaptureProviderError::notConfigured)
            return worded(u"未配置，请先保存 API 信息");
        // What failed in the words a capture's notice uses, then what to look at.
        const std::exception_ptr failure = std::current_exception();
        const char16_t* advice = connectionAdvice(error);
        return [failure, deadline, advice] {
            const QString reason = EngineFailureReason::of(failure, deadline);
            return advice ? L(QStringLiteral("连接失败：%@。%@"), {reason, L(QString::fromUtf16(advice))})
                          : L(QStringLiteral("连接失败：%@"), {reason});
        };
    } catch (...) {
    }
    return worded(u"连接失败：网络错误或响应无效");
}

} // namespace

// MARK: Switches

void AmbrelStore::setLocalCodexEnabled(bool enabled) {
    assign(m_localCodexEnabled, enabled, &AmbrelStore::localCodexEnabledChanged);
    m_settings->setValue(QStringLiteral("localCodexCaptureEnabled"), enabled);
}

void AmbrelStore::setLocalCodexMemoryEnabled(bool enabled) {
    assign(m_localCodexMemoryEnabled, enabled, &AmbrelStore::localCodexMemoryEnabledChanged);
    m_settings->setValue(QStringLiteral("localCodexMemoryContextEnabled"), enabled);
}

void AmbrelStore::setCustomAPIEnabled(bool enabled) {
    assign(m_customAPIEnabled, enabled, &AmbrelStore::customAPIEnabledChanged);
    m_settings->setValue(QStringLiteral("customAPICaptureEnabled"), enabled);
}

// MARK: Status labels

QFuture<void> AmbrelStore::refreshLocalCodexStatus() {
    const quint64 turn = ++m_localCodexStatusTurn;
    m_localCodexUnusableReason = nullptr;
    if (!m_launchMode.allowsLocalCodexExecution()) {
        setStatusText(m_localCodexStatusLabel, worded(u"演示模式下不检查本机 Codex"),
                      &AmbrelStore::localCodexStatusLabelChanged);
        return done();
    }
    if (!m_localCodexEnabled) {
        // Say what splits captures instead: the model endpoint when it is on
        // and was found configured, else the rules.
        setStatusText(m_localCodexStatusLabel,
                      m_customAPIEnabled && m_customAPIUsable ? worded(u"已关闭，使用自定义 API 整理")
                                                              : worded(u"已关闭，使用本机规则整理"),
                      &AmbrelStore::localCodexStatusLabelChanged);
        return done();
    }
    setStatusText(m_localCodexStatusLabel, worded(u"正在检查本机 Codex…"), &AmbrelStore::localCodexStatusLabelChanged);
    std::shared_ptr<CaptureCandidateCoordinator> coordinator = m_captureCandidateCoordinator;
    // The check runs the agent and may wait behind a split: quitting ends both.
    const ParseCancellationToken cancellation = m_teardown;
    return inBackground<CaptureCandidateProviderAvailability>(
        this, [coordinator, cancellation] { return coordinator->availability(cancellation); },
        [turn](AmbrelStore& store, CaptureCandidateProviderAvailability availability) {
            // A later check (or a switch turned off meanwhile) has the say.
            if (turn != store.m_localCodexStatusTurn)
                return done();
            if (availability != CaptureCandidateProviderAvailability::available) {
                store.sayLocalCodexUnusable([availability] { return label(availability); }, false);
                return done();
            }
            store.m_localCodexUnusableReason = nullptr;
            store.setStatusText(store.m_localCodexStatusLabel, worded(u"本机 Codex（ChatGPT 订阅）可用"),
                                &AmbrelStore::localCodexStatusLabelChanged);
            return done();
        });
}

void AmbrelStore::sayLocalCodexUnusable(std::function<QString()> reason, bool afterRun) {
    m_localCodexUnusableReason = reason;
    m_localCodexFailedRun = afterRun;
    // The model endpoint comes next when it is on and its last check found
    // it configured; the rules otherwise.
    const bool endpoint = m_customAPIEnabled && m_customAPIUsable;
    Wording wording;
    // The label sits in the row named for the engine: it says when, not whose.
    if (afterRun)
        wording = [reason, endpoint] {
            return endpoint ? L(QStringLiteral("上次整理：%@，将改用自定义 API 整理"), {reason()})
                            : L(QStringLiteral("上次整理：%@，将降级为本机规则整理"), {reason()});
        };
    else
        wording = [reason, endpoint] {
            return endpoint ? L(QStringLiteral("%@，将改用自定义 API 整理"), {reason()})
                            : L(QStringLiteral("%@，将降级为本机规则整理"), {reason()});
        };
    setStatusText(m_localCodexStatusLabel, std::move(wording), &AmbrelStore::localCodexStatusLabelChanged);
}

void AmbrelStore::setCustomAPIStatusLabel(quint64 turn, std::function<QString()> wording) {
    if (turn == m_customAPIStatusTurn)
        setStatusText(m_customAPIStatusLabel, std::move(wording), &AmbrelStore::customAPIStatusLabelChanged);
}

QFuture<void> AmbrelStore::refreshCustomAPIStatus() {
    const quint64 turn = takeCustomAPIStatusTurn();
    if (!m_customAPIEnabled) {
        setCustomAPIStatusLabel(turn, worded(u"已关闭"));
        // With local Codex off or unusable its label names the engine used instead.
        if (!m_localCodexEnabled)
            return refreshLocalCodexStatus();
        if (m_localCodexUnusableReason)
            sayLocalCodexUnusable(m_localCodexUnusableReason, m_localCodexFailedRun);
        return done();
    }
    std::shared_ptr<CaptureCandidateCoordinator> coordinator = m_customAPICoordinator;
    std::shared_ptr<SecretStore> secrets = m_secrets;
    std::shared_ptr<KeyringUnlockGate> gate = m_keyringGate;
    struct Status {
        Wording wording;
        bool usable = false;
    };
    return inBackground<Status>(
        this,
        [coordinator, secrets, gate, cancellation = m_teardown]() -> Status {
            const CaptureCandidateProviderAvailability availability = coordinator->availability(cancellation);
            const bool usable = availability == CaptureCandidateProviderAvailability::available;
            return Status{endpointStatusWording(availability, secrets, *gate), usable};
        },
        [turn](AmbrelStore& store, const Status& status) {
            if (turn != store.m_customAPIStatusTurn)
                return done();
            store.setCustomAPIStatusLabel(turn, status.wording);
            store.m_customAPIUsable = status.usable;
            // With local Codex off or unusable its label names the engine used instead.
            if (!store.m_localCodexEnabled)
                return store.refreshLocalCodexStatus();
            if (store.m_localCodexUnusableReason)
                store.sayLocalCodexUnusable(store.m_localCodexUnusableReason, store.m_localCodexFailedRun);
            return done();
        });
}

// MARK: Model endpoint settings

bool AmbrelStore::keyringLocked() const {
    return m_keyringGate->isLocked();
}

QFuture<void> AmbrelStore::unlockKeyring() {
    m_keyringGate->askAgain();
    return refreshCustomAPIStatus();
}

namespace {

// The form's address and model after the keyring refused the key, so a
// later start shows what was typed. Never the key: that lives only in the
// keyring.
const QString unsavedKindKey = QStringLiteral("customAPIUnsavedProtocol");
const QString unsavedBaseURLKey = QStringLiteral("customAPIUnsavedBaseURL");
const QString unsavedModelKey = QStringLiteral("customAPIUnsavedModel");

void forgetUnsavedForm(Settings& settings) {
    for (const QString& key : {unsavedKindKey, unsavedBaseURLKey, unsavedModelKey})
        settings.remove(key);
}

} // namespace

QFuture<std::optional<ModelAPIDraft>> AmbrelStore::loadCustomAPIDraft() const {
    std::shared_ptr<SecretStore> secrets = m_secrets;
    // A form the keyring refused is newer than anything stored.
    std::optional<ModelAPIDraft> unsaved;
    if (const std::optional<QString> baseURL = m_settings->string(unsavedBaseURLKey)) {
        const std::optional<QString> model = m_settings->string(unsavedModelKey);
        const auto kind = m_settings->string(unsavedKindKey) == QStringLiteral("anthropic")
                              ? ModelAPIProviderKind::anthropic
                              : ModelAPIProviderKind::openAICompatible;
        unsaved = ModelAPIDraft{kind, *baseURL, model.value_or(QString()), std::nullopt, false};
    }
    auto promise = std::make_shared<QPromise<std::optional<ModelAPIDraft>>>();
    QFuture<std::optional<ModelAPIDraft>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([secrets, promise, unsaved] {
        std::optional<ModelAPIDraft> draft = unsaved;
        const std::optional<ModelAPIConfiguration> stored = storedConfiguration(secrets);
        if (draft)
            draft->keyStored = stored.has_value();
        else if (stored)
            draft = ModelAPIDraft{stored->kind, stored->baseURL.toString(QUrl::FullyEncoded), stored->model,
                                  std::nullopt};
        promise->addResult(draft);
        promise->finish();
    });
    return future;
}

QFuture<bool> AmbrelStore::saveCustomAPIConfiguration(ModelAPIProviderKind kind, const QString& baseURLText,
                                                      const QString& model, const std::optional<QString>& apiKey) {
    const quint64 turn = takeCustomAPIStatusTurn();
    const std::optional<FormAddress> address = formAddress(baseURLText, model);
    if (!address) {
        setCustomAPIStatusLabel(turn, worded(u"配置无效：请检查服务地址和模型名"));
        return QtFuture::makeReadyFuture(false);
    }
    const QUrl& baseURL = address->baseURL;
    const QString& trimmedModel = address->model;
    std::shared_ptr<SecretStore> secrets = m_secrets;
    auto stored = std::make_shared<bool>(false);
    struct Outcome {
        // The failure to show; none once the configuration is stored.
        std::optional<Wording> failure;
        // The keyring refused a configuration that was otherwise sound.
        bool keyringRefused = false;
    };
    QFuture<void> finished = inBackground<Outcome>(
        this,
        [secrets, kind, baseURL, trimmedModel, apiKey]() -> Outcome {
            const ModelAPICredentialStore keychain = credentialStore(secrets);
            const auto form = formConfiguration(secrets, kind, baseURL, trimmedModel, apiKey);
            if (const Wording* refusal = std::get_if<Wording>(&form))
                return {*refusal};
            const ModelAPIConfiguration& configuration = std::get<ModelAPIConfiguration>(form);
            // Saving it would store another address than the one typed.
            if (!configuration.baseURLLoadsBack())
                return {worded(u"配置无效：服务地址含有无法原样保存的字符，请检查后重新输入")};
            const auto failed = [](const ModelAPICredentialStoreError& error) {
                return Outcome{Wording([error] { return L(QStringLiteral("保存到系统密钥环失败：%@"), {error.description()}); }),
                               error.code() == ModelAPICredentialStoreError::keychain};
            };
            try {
                keychain.save(configuration);
            } catch (const ModelAPICredentialStoreError& error) {
                return failed(error);
            } catch (...) {
                return failed(ModelAPICredentialStoreError(ModelAPICredentialStoreError::keychain,
                                                           SecretStoreError::otherError));
            }
            return {};
        },
        [turn, stored, kind, typedURL = Text::trimmed(baseURLText), trimmedModel](AmbrelStore& store,
                                                                                  const Outcome& outcome) {
            if (outcome.failure) {
                if (outcome.keyringRefused) {
                    store.m_settings->setValue(unsavedKindKey, kind == ModelAPIProviderKind::anthropic
                                                                   ? QStringLiteral("anthropic")
                                                                   : QStringLiteral("openAICompatible"));
                    store.m_settings->setValue(unsavedBaseURLKey, typedURL);
                    store.m_settings->setValue(unsavedModelKey, trimmedModel);
                }
                store.setCustomAPIStatusLabel(turn, *outcome.failure);
                return done();
            }
            forgetUnsavedForm(*store.m_settings);
            *stored = true;
            return store.refreshCustomAPIStatus();
        });
    return finished.then([stored] { return *stored; });
}

QFuture<void> AmbrelStore::deleteCustomAPIConfiguration() {
    forgetUnsavedForm(*m_settings);
    std::shared_ptr<SecretStore> secrets = m_secrets;
    return inBackground<bool>(
        this,
        [secrets] {
            try {
                credentialStore(secrets).remove();
            } catch (...) {
                // The label that follows says what is stored now.
            }
            return true;
        },
        [](AmbrelStore& store, bool) { return store.refreshCustomAPIStatus(); });
}

QFuture<void> AmbrelStore::testCustomAPIConnection() {
    const quint64 turn = takeCustomAPIStatusTurn();
    setCustomAPIStatusLabel(turn, worded(u"正在测试连接…"));
    std::shared_ptr<SecretStore> secrets = m_secrets;
    const std::chrono::milliseconds deadline = m_modelEndpointDeadline;
    const ParseCancellationToken cancellation = m_teardown;
    return inBackground<Wording>(
        this,
        [secrets, deadline, cancellation]() -> Wording {
            // What is stored, switch on or off; no coordinator in between.
            const CustomAPICaptureProvider provider([secrets] { return storedConfiguration(secrets); },
                                                    CustomAPICaptureProvider::networkTransport(deadline));
            return connectionTestWording(provider, deadline, cancellation);
        },
        [turn](AmbrelStore& store, const Wording& wording) {
            store.setCustomAPIStatusLabel(turn, wording);
            return done();
        });
}

QFuture<void> AmbrelStore::testCustomAPIConnection(ModelAPIProviderKind kind, const QString& baseURLText,
                                                   const QString& model, const std::optional<QString>& apiKey) {
    const quint64 turn = takeCustomAPIStatusTurn();
    const std::optional<FormAddress> address = formAddress(baseURLText, model);
    if (!address) {
        setCustomAPIStatusLabel(turn, worded(u"配置无效：请检查服务地址和模型名"));
        return done();
    }
    const QUrl& baseURL = address->baseURL;
    const QString& trimmedModel = address->model;
    setCustomAPIStatusLabel(turn, worded(u"正在测试连接…"));
    std::shared_ptr<SecretStore> secrets = m_secrets;
    const std::chrono::milliseconds deadline = m_modelEndpointDeadline;
    const ParseCancellationToken cancellation = m_teardown;
    return inBackground<Wording>(
        this,
        [secrets, deadline, cancellation, kind, baseURL, trimmedModel, apiKey]() -> Wording {
            const auto form = formConfiguration(secrets, kind, baseURL, trimmedModel, apiKey);
            if (const Wording* refusal = std::get_if<Wording>(&form))
                return *refusal;
            const ModelAPIConfiguration configuration = std::get<ModelAPIConfiguration>(form);
            const CustomAPICaptureProvider provider([configuration] { return std::optional(configuration); },
                                                    CustomAPICaptureProvider::networkTransport(deadline));
            return connectionTestWording(provider, deadline, cancellation);
        },
        [turn](AmbrelStore& store, const Wording& wording) {
            store.setCustomAPIStatusLabel(turn, wording);
            return done();
        });
}
