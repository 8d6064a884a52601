#include "engines/QtKeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QThread>

#include <functional>
#include <future>
#include <mutex>

namespace {

using Cause = SecretStoreError::Cause;

// What keeps the Secret Service from taking an item now, if anything: no
// session bus or no service on it, no default collection, or a locked one.
// Asked only after a failure, on the caller's thread.
Cause secretServiceState() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Cause::noService;
    constexpr int timeoutMs = 5000;
    const QString service = QStringLiteral("org.freedesktop.secrets");
    // Plain calls, which any thread may make; asking for the owner starts nothing.
    QDBusMessage owner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("NameHasOwner"));
    owner << service;
    const QDBusReply<bool> owned = bus.call(owner, QDBus::Block, timeoutMs);
    if (!owned.isValid() || !owned.value())
        return Cause::noService;
    QDBusMessage alias = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/secrets"),
                                                        QStringLiteral("org.freedesktop.Secret.Service"),
                                                        QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> collection = bus.call(alias, QDBus::Block, timeoutMs);
    if (!collection.isValid())
        return Cause::noService;
    // A service with no default collection: the prompt that would have made
    // one was dismissed, or could not be shown.
    if (collection.value().path() == QLatin1String("/"))
        return Cause::noDefaultKeyring;
    QDBusMessage locked = QDBusMessage::createMethodCall(service, collection.value().path(),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("Get"));
    locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusReply<QDBusVariant> answer = bus.call(locked, QDBus::Block, timeoutMs);
    if (!answer.isValid())
        return Cause::other;
    return answer.value().variant().toBool() ? Cause::locked : Cause::other;
}

[[noreturn]] void fail(QKeychain::Error error, const QString& message) {
    throw SecretStoreError(int(error), QtKeychainSecretStore::causeOf(int(error)), message);
}

template <typename Job> void prepare(Job* job, const QString& account) {
    job->setAutoDelete(false);
    // Never let QtKeychain keep the secret in a settings file.
    job->setInsecureFallback(false);
    job->setKey(account);
}

struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QByteArray data;
};

// The one thread on which QtKeychain runs, with an event loop for its jobs.
class KeychainThread {
public:
    KeychainThread() {
        m_thread.setObjectName(QStringLiteral("keychain"));
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }
    ~KeychainThread() {
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }

    static KeychainThread& instance() {
        static KeychainThread thread;
        return thread;
    }

    // Calls `start` on the keychain thread with the context the job belongs
    // to and a `finish` to report to; returns what `finish` was given.
    using Start = std::function<void(QObject* context, std::function<void(Outcome)> finish)>;
    Outcome run(Start start) {
        Q_ASSERT(QThread::currentThread() != &m_thread);
        // One job at a time: the order of calls is the order of their effects.
        std::lock_guard serial(m_serial);
        auto promise = std::make_shared<std::promise<Outcome>>();
        std::future<Outcome> answer = promise->get_future();
        QObject* context = m_context;
        QMetaObject::invokeMethod(
            m_context,
            [start = std::move(start), promise, context] {
                start(context, [promise](Outcome outcome) { promise->set_value(std::move(outcome)); });
            },
            Qt::QueuedConnection);
        return answer.get();
    }

private:
    QThread m_thread;
    QObject* m_context = nullptr;
    std::mutex m_serial;
};

// Starts `job` and reports its outcome once; the job is deleted afterwards on
// its own thread.
template <typename Job>
void startJob(Job* job, QObject* context, const std::function<void(Outcome)>& finish, bool withData) {
    QObject::connect(job, &QKeychain::Job::finished, context, [job, finish, withData] {
        QByteArray data;
        if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
            if (withData)
                data = job->binaryData();
        finish({job->error(), job->errorString(), data});
        job->deleteLater();
    });
    job->start();
}

} // namespace

// What a failure says about the keyring: no backend at all; no session bus,
// or the service not on the bus or failing to start; a locked keyring the
// user did not unlock (QtKeychain reports that as access denied). Other
// failures are settled by asking the service itself: their messages come
// from GLib and D-Bus and may be translated, and a dismissed prompt to make
// the default keyring leaves only "Object does not exist at path
// /org/freedesktop/secrets/…", which names the service though it runs.
SecretStoreError::Cause QtKeychainSecretStore::causeOf(int status) {
    switch (QKeychain::Error(status)) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return Cause::noService;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return Cause::locked;
    case QKeychain::OtherError:
        break;
    default:
        return Cause::other;
    }
    return secretServiceState();
}

std::shared_ptr<QtKeychainSecretStore> QtKeychainSecretStore::shared() {
    static const auto instance = std::make_shared<QtKeychainSecretStore>();
    return instance;
}

std::optional<QByteArray> QtKeychainSecretStore::read(const QString& service, const QString& account) {
    const Outcome outcome = KeychainThread::instance().run([service, account](QObject* context, auto finish) {
        auto* job = new QKeychain::ReadPasswordJob(service, context);
        prepare(job, account);
        startJob(job, context, finish, true);
    });
    if (outcome.error == QKeychain::EntryNotFound) {
        // A locked keyring whose unlock was dismissed, or could not be
        // asked, hides its items: nothing found there is not "no item".
        if (secretServiceState() == Cause::locked)
            throw SecretStoreError(int(QKeychain::AccessDenied), Cause::locked, outcome.message);
        return std::nullopt;
    }
    if (outcome.error != QKeychain::NoError)
        fail(outcome.error, outcome.message);
    return outcome.data;
}

void QtKeychainSecretStore::write(const QString& service, const QString& account, const QByteArray& secret) {
    const Outcome outcome =
        KeychainThread::instance().run([service, account, secret](QObject* context, auto finish) {
            auto* job = new QKeychain::WritePasswordJob(service, context);
            prepare(job, account);
            // Stored as text so the item reads as the JSON it is in other keyring tools.
            job->setTextData(QString::fromUtf8(secret));
            startJob(job, context, finish, false);
        });
    if (outcome.error != QKeychain::NoError)
        fail(outcome.error, outcome.message);
}

void QtKeychainSecretStore::remove(const QString& service, const QString& account) {
    const Outcome outcome = KeychainThread::instance().run([service, account](QObject* context, auto finish) {
        auto* job = new QKeychain::DeletePasswordJob(service, context);
        prepare(job, account);
        startJob(job, context, finish, false);
    });
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        fail(outcome.error, outcome.message);
}
