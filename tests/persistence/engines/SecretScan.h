#pragma once

#include <QDirIterator>
#include <QFile>
#include <QStringList>

// Files under `root` whose bytes hold `needle`: where a secret must never be.
inline QStringList filesHolding(const QString& root, const QByteArray& needle) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found.append(file.fileName());
    }
    return found;
}
