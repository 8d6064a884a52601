#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include <sys/types.h>

class QSocketNotifier;

// One running instance per user: the first launch listens on a socket in the
// runtime folder; a later launch connects, asks it to come forward and exits.
// A run that does not answer in time (stuck, or on its way out) is not waited
// for: the later launch starts on its own and takes the socket over. A run
// started with another runtime folder (through su or ssh) listens where this
// one never looks: only the data folder's lock tells of it. A demo neither
// asks nor listens: it touches no one's data, so it opens beside any run.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class HandOver {
        // Nobody listens: this is the only run.
        noneRunning,
        // Another run answered and brings its window forward.
        handedOver,
        // Something listens but did not answer within the time given.
        noAnswer,
    };

    // `socketPath` empty: "$XDG_RUNTIME_DIR/ambrel.socket".
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();
    // The runtime folder (XDG_RUNTIME_DIR, empty when unset) of the process
    // `pid` when it is not this process's: a run there cannot be reached.
    // Empty when it is the same, or when that process's environment cannot
    // be read.
    static std::optional<QString> otherRuntimeFolder(qint64 pid);
    QString socketPath() const { return m_path; }

    // Asks a running instance to come forward; `timeoutMs` bounds the whole
    // exchange.
    HandOver handOverToRunning(int timeoutMs = 1000);
    // Starts listening; false when the socket cannot be created.
    bool listen();
    // Stops answering. The socket file goes only while it is still this
    // run's own: a later run may have taken the name over.
    void close();

signals:
    void raiseRequested();

private:
    void acceptAll();

    QString m_path;
    int m_listener = -1;
    QSocketNotifier* m_notifier = nullptr;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
