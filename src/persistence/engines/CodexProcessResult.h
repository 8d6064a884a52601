#pragma once

#include <QByteArray>
#include <QtGlobal>

// How a child ended: its exit status (or the number of the signal that ended
// it) and everything it wrote, in arrival order.
struct CodexProcessResult {
    qint32 terminationStatus = 0;
    QByteArray standardOutput;
    QByteArray standardError;

    friend bool operator==(const CodexProcessResult&, const CodexProcessResult&) = default;
};
