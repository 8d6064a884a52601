#include "stores/InterruptedWorkNote.h"

#include "stores/UnsavedCaptureNote.h"
#include "support/Ids.h"
#include "support/PrivateFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(interruptedLog, "com.kavrin.ambrel.local")

bool writeNote(const QString& path, int flags, const QByteArray& bytes) {
    if (PrivateFiles::makeFolder(QFileInfo(path).path()))
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    if (fd < 0)
        return false;
    const int error = PrivateFiles::writeAll(fd, {QByteArrayView(bytes)});
    ::close(fd);
    return error == 0;
}

} // namespace

InterruptedWorkNote::InterruptedWorkNote(const QString& dataFileLocation)
    : m_dataFile(QFileInfo(dataFileLocation).absoluteFilePath()) {
    // Beside the capture note, with the same data file's mark.
    const QString captures = UnsavedCaptureNote(dataFileLocation).path();
    m_path = QFileInfo(captures).path() + QStringLiteral("/interrupted-work-") +
             QFileInfo(captures).fileName().section(u'-', -1);
}

void InterruptedWorkNote::add(const Entry& entry) {
    const QByteArray line = QJsonDocument(QJsonObject{{QStringLiteral("dataFile"), m_dataFile},
                                                      {QStringLiteral("kind"), entry.kind},
                                                      {QStringLiteral("id"), Ids::text(entry.id)},
                                                      {QStringLiteral("subject"), entry.subject},
                                                      {QStringLiteral("typed"), entry.typed}})
                                .toJson(QJsonDocument::Compact) +
                            '\n';
    m_lines.insert(entry.id, line);
    if (!writeNote(m_path, O_APPEND, line))
        qCWarning(interruptedLog) << "could not note interrupted work in" << m_path << ":" << qt_error_string(errno);
}

void InterruptedWorkNote::forget(const QUuid& id) {
    if (m_lines.remove(id))
        rewrite();
}

void InterruptedWorkNote::rewrite() {
    QByteArray bytes;
    for (const QByteArray& line : std::as_const(m_lines))
        bytes += line;
    if (bytes.isEmpty()) {
        if (::truncate(QFile::encodeName(m_path).constData(), 0) != 0 && errno != ENOENT)
            qCWarning(interruptedLog) << "could not empty" << m_path << ":" << qt_error_string(errno);
        return;
    }
    if (!writeNote(m_path, O_TRUNC, bytes))
        qCWarning(interruptedLog) << "could not rewrite" << m_path << ":" << qt_error_string(errno);
}

QList<InterruptedWorkNote::Entry> InterruptedWorkNote::takeEarlier() {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    QList<Entry> entries;
    QMap<QUuid, qsizetype> seen;
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        const QJsonObject object = document.object();
        const std::optional<QUuid> id = Ids::parse(object.value(QStringLiteral("id")).toString());
        if (!document.isObject() || !id) {
            const QString aside = m_path + QStringLiteral(".unreadable-") +
                                  QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
            qCWarning(interruptedLog) << "the note of interrupted work cannot be read; kept as" << aside;
            QFile::rename(m_path, aside);
            return {};
        }
        // Two paths can share a short mark; another file's line is not ours.
        if (object.value(QStringLiteral("dataFile")).toString() != m_dataFile)
            continue;
        const Entry entry{object.value(QStringLiteral("kind")).toString(), *id,
                          object.value(QStringLiteral("subject")).toString(),
                          object.value(QStringLiteral("typed")).toString()};
        // The same record noted twice (appended, never rewritten): the last one.
        if (const auto at = seen.constFind(*id); at != seen.cend()) {
            entries[*at] = entry;
            continue;
        }
        seen.insert(*id, entries.size());
        entries.append(entry);
    }
    // Said once: what the next start read is not said again.
    m_lines.clear();
    rewrite();
    return entries;
}
