#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QtEndian>

// Titles a record held earlier go into the merge's held hashes
// (DataFileMerger::Held) too, hashed apart from whole records: their title
// equal to one of them is an older one of ours, not a change. The hash is
// kept from one run to the next on this machine, so it must not change
// with the process or the library.
inline size_t heldTitleHash(const QString& title) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray("title\n") + title.toUtf8(), QCryptographicHash::Sha256);
    return size_t(qFromBigEndian<quint64>(digest.constData()));
}
