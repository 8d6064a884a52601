#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running instance per user: the first launch listens on a socket in the
// runtime folder; a later launch connects, asks it to come forward and exits.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // `socketPath` empty: "$XDG_RUNTIME_DIR/ambrel.socket".
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();
    QString socketPath() const { return m_path; }

    // True when another instance answered and took the request.
    bool handOverToRunning(int timeoutMs = 1000);
    // Starts listening; false when the socket cannot be created.
    bool listen();

signals:
    void raiseRequested();

private:
    QString m_path;
    QLocalServer* m_server = nullptr;
};
