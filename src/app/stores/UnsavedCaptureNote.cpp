#include "stores/UnsavedCaptureNote.h"

#include "support/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace {

// The store's own channel: the note is a part of its saving.
Q_LOGGING_CATEGORY(noteLog, "com.kavrin.ambrel.local")

QString stateFolder() {
    // Qt 6.4 has no state location of its own.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Ambrel");
}

// Appends or replaces the note's bytes; the system's reason when it could not.
std::optional<QString> writeNote(const QString& path, int flags, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    if (fd < 0)
        return qt_error_string(errno);
    const int error = PrivateFiles::writeAll(fd, {QByteArrayView(bytes)});
    ::close(fd);
    return error ? std::optional<QString>(qt_error_string(error)) : std::nullopt;
}

} // namespace

UnsavedCaptureNote::UnsavedCaptureNote(const QString& dataFileLocation)
    : m_dataFile(QFileInfo(dataFileLocation).absoluteFilePath()) {
    const QByteArray hash =
        QCryptographicHash::hash(m_dataFile.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    m_path = stateFolder() + QStringLiteral("/unsaved-captures-") + QString::fromLatin1(hash);
}

void UnsavedCaptureNote::add(const AmbrelCapture& capture) {
    const QByteArray line = QJsonDocument(QJsonObject{{QStringLiteral("dataFile"), m_dataFile},
                                                      {QStringLiteral("capture"), capture.toJson()}})
                                .toJson(QJsonDocument::Compact) +
                            '\n';
    m_lines.insert(capture.id, line);
    if (const auto failure = PrivateFiles::makeFolder(QFileInfo(m_path).path())) {
        qCWarning(noteLog) << "could not note an unsaved capture in" << failure->path << ":" << failure->reason;
        return;
    }
    if (const std::optional<QString> reason = writeNote(m_path, O_APPEND, line))
        qCWarning(noteLog) << "could not note an unsaved capture in" << m_path << ":" << *reason;
}

void UnsavedCaptureNote::forget(const QSet<QUuid>& captureIDs) {
    qsizetype removed = 0;
    for (const QUuid& id : captureIDs)
        removed += m_lines.remove(id);
    if (removed)
        rewrite();
}

// Small (only what waits for a write), so written whole; a kill half-way
// leaves a shorter note or a torn one, which the next start sets aside.
void UnsavedCaptureNote::rewrite() {
    if (m_lines.isEmpty()) {
        if (::truncate(QFile::encodeName(m_path).constData(), 0) != 0 && errno != ENOENT)
            qCWarning(noteLog) << "could not empty" << m_path << ":" << qt_error_string(errno);
        return;
    }
    QByteArray bytes;
    for (const QByteArray& line : std::as_const(m_lines))
        bytes += line;
    if (const std::optional<QString> reason = writeNote(m_path, O_TRUNC, bytes))
        qCWarning(noteLog) << "could not rewrite" << m_path << ":" << *reason;
}

QList<AmbrelCapture> UnsavedCaptureNote::earlier() {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    QList<AmbrelCapture> captures;
    QMap<QUuid, QByteArray> noted;
    try {
        for (const QByteArray& line : lines) {
            if (line.trimmed().isEmpty())
                continue;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError || !document.isObject())
                throw std::runtime_error("not a JSON object");
            const QJsonObject object = document.object();
            // Two paths can share a short hash; another file's line is not ours.
            if (object.value(QStringLiteral("dataFile")).toString() != m_dataFile)
                continue;
            const AmbrelCapture capture =
                AmbrelCapture::fromJson(object.value(QStringLiteral("capture")).toObject());
            if (!noted.contains(capture.id))
                captures.append(capture);
            noted.insert(capture.id, line + '\n');
        }
    } catch (...) {
        const QString aside = m_path + QStringLiteral(".unreadable-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        qCWarning(noteLog) << "the note of unsaved captures cannot be read; kept as" << aside;
        QFile::rename(m_path, aside);
        return {};
    }
    m_lines.insert(noted);
    return captures;
}
