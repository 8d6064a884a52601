/*
 * Keeps a map of noted lines in memory and a file of the same lines on disk. Adding appends to the
 * file, while forgetting changes the map and then rewrites the file from it. Reading an earlier
 * run's note loads its lines into the map, so it has to come before anything is forgotten: a
 * rewrite would otherwise drop the lines not yet read. Write failures are logged and not passed to
 * the caller.
 */
#include "stores/NoteJournal.h"

#include "support/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace {

// The store's own channel: the notes are a part of its saving.
Q_LOGGING_CATEGORY(noteLog, "com.kavrin.ambrel.local")

QString stateFolder() {
    // Qt 6.4 has no state location of its own.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG specification has relative paths ignored, so one is treated like an unset variable.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Ambrel");
}

// Appends or replaces the note's bytes; the system's reason when it could not.
std::optional<QString> writeNote(const QString& path, int flags, const QByteArray& bytes) {
    // O_CREAT makes the file but not its folder, so the folder comes first.
    if (const auto failure = PrivateFiles::makeFolder(QFileInfo(path).path()))
        return failure->path + QStringLiteral(": ") + failure->reason;
    // `flags` is O_APPEND or O_TRUNC. The mode 0600 applies only when this call creates the file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
    if (fd < 0)
        return qt_error_string(errno);
    // The error is held as a value, so close() cannot overwrite it through errno.
    const int error = PrivateFiles::writeAll(fd, {QByteArrayView(bytes)});
    ::close(fd);
    return error ? std::optional<QString>(qt_error_string(error)) : std::nullopt;
}

} // namespace

NoteJournal::NoteJournal(const QString& dataFileLocation, const QString& name, const char* what)
    : m_path(pathFor(dataFileLocation, name)), m_dataFile(QFileInfo(dataFileLocation).absoluteFilePath()),
      m_what(what) {}

QString NoteJournal::pathFor(const QString& dataFileLocation, const QString& name) {
    // The path is made absolute first, so a relative and an absolute spelling give the same mark.
    // Twelve hex digits are 48 bits of the hash.
    const QByteArray mark =
        QCryptographicHash::hash(QFileInfo(dataFileLocation).absoluteFilePath().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(12);
    return stateFolder() + u'/' + name + u'-' + QString::fromLatin1(mark);
}

void NoteJournal::add(const QUuid& id, QJsonObject fields) {
    fields.insert(QStringLiteral("dataFile"), m_dataFile);
    const QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
    // Kept in memory even if the append fails, so a later rewrite can still bring it to disk.
    // Noting an id again replaces its line here, while the file holds both until rewritten.
    m_lines.insert(id, line);
    if (const std::optional<QString> reason = writeNote(m_path, O_APPEND, line))
        qCWarning(noteLog) << "could not note" << m_what << "in" << m_path << ":" << *reason;
}

void NoteJournal::forget(const QSet<QUuid>& ids) {
    qsizetype removed = 0;
    // remove() gives 0 for an id that isn't noted, and the file is left alone when nothing went.
    for (const QUuid& id : ids)
        removed += m_lines.remove(id);
    if (removed)
        rewrite();
}

void NoteJournal::forgetAll() {
    m_lines.clear();
    rewrite();
}

// Small (only what waits for a write), so written whole; a kill half-way
// leaves a shorter note or a torn one, which the next start sets aside.
void NoteJournal::rewrite() {
    if (m_lines.isEmpty()) {
        // truncate() creates nothing, so emptying a note that was never written leaves no file
        // behind; ENOENT is therefore no failure.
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

QList<QJsonObject> NoteJournal::earlier(const std::function<QUuid(const QJsonObject&)>& idOf) {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    QList<QJsonObject> found;
    // Maps an id to its index in `found`. For lines A, B, A2, where A2 repeats A's id, A2 takes
    // index 0 and the result is A2, B.
    QMap<QUuid, qsizetype> places;
    QMap<QUuid, QByteArray> noted;
    try {
        for (const QByteArray& line : lines) {
            if (line.trimmed().isEmpty())
                continue;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            // One bad line gives up the whole note through the catch below.
            if (error.error != QJsonParseError::NoError || !document.isObject())
                throw std::runtime_error("not a JSON object");
            const QJsonObject object = document.object();
            // Two paths can share a short mark; another file's line is not ours.
            if (object.value(QStringLiteral("dataFile")).toString() != m_dataFile)
                continue;
            const QUuid id = idOf(object);
            if (id.isNull())
                throw std::runtime_error("no record");
            if (const auto at = places.constFind(id); at != places.cend())
                found[*at] = object;
            else {
                places.insert(id, found.size());
                found.append(object);
            }
            noted.insert(id, line + '\n');
        }
    } catch (...) {
        const QString aside = m_path + QStringLiteral(".unreadable-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        qCWarning(noteLog) << "the note of" << m_what << "cannot be read; kept as" << aside;
        QFile::rename(m_path, aside);
        return {};
    }
    // Merged only once every line has been read, so a bad note leaves the map as it was.
    m_lines.insert(noted);
    return found;
}
