#include "stores/UnsavedCaptureNote.h"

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
#include <stdexcept>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(noteLog, "ambrel.unsavedcaptures")

QString stateFolder() {
    // Qt 6.4 has no state location of its own.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Ambrel");
}

// All of `bytes` or nothing said: a short write to a local file is a full disk.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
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
    const QString folder = QFileInfo(m_path).path();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const int fd =
        ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || !writeAll(fd, line))
        qCWarning(noteLog) << "could not note an unsaved capture in" << m_path << ":"
                           << qt_error_string(errno);
    if (fd >= 0)
        ::close(fd);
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
    const int fd =
        ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || !writeAll(fd, bytes))
        qCWarning(noteLog) << "could not rewrite" << m_path << ":" << qt_error_string(errno);
    if (fd >= 0)
        ::close(fd);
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
