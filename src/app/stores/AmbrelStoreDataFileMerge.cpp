// Another program's version of the data file (a sync tool's file, or its
// conflict copy) merged with this run's data, and the copies named.
#include "language/Localization.h"
#include "repository/AtomicDataFileWriter.h"
#include "repository/DataFileError.h"
#include "repository/DataFileWatch.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"
#include "stores/ErrorDescription.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>

namespace {

// A sync tool's name for a conflicting copy of `file` (its folder's entry
// `name`): Syncthing "stem.sync-conflict-…", unison "stem (conflict…)…",
// Nextcloud and Dropbox "stem (… conflicted copy …)…", and our own
// "stem.conflict-…". A tool's temporary file (".part", ".tmp") is not one.
bool isConflictCopyName(const QString& name, const QString& file) {
    const QString stem = QFileInfo(file).completeBaseName();
    if (!name.endsWith(u".json"))
        return false;
    QStringView rest;
    if (name.startsWith(file))
        rest = QStringView(name).mid(file.size());
    else if (name.startsWith(stem))
        rest = QStringView(name).mid(stem.size());
    else
        return false;
    if (rest.startsWith(u".sync-conflict-") || rest.startsWith(u".conflict-"))
        return true;
    if (!rest.startsWith(u" ("))
        return false;
    const qsizetype close = rest.indexOf(u')');
    return close > 2 && rest.mid(2, close - 2).contains(u"conflict", Qt::CaseInsensitive);
}

QStringList titlesOf(const QList<DataFileMerger::Record>& records) {
    QStringList out;
    for (const DataFileMerger::Record& record : records)
        if (!record.title.isEmpty() && !out.contains(record.title))
            out.append(record.title);
    return out;
}

// «a»、«b», at most a few: the notice names, it does not list.
QString quoted(const QStringList& titles) {
    constexpr qsizetype shown = 5;
    QStringList parts;
    for (qsizetype i = 0; i < std::min(titles.size(), shown); ++i)
        parts.append(QStringLiteral("«%1»").arg(titles.at(i).simplified()));
    QString out = parts.join(AmbrelLocalization::isEnglish() ? QStringLiteral(", ") : QStringLiteral("、"));
    if (titles.size() > shown)
        out += QStringLiteral("…");
    return out;
}

struct FileStamp {
    qint64 size = -1;
    qint64 modified = 0;
    qint64 inode = 0;
};

std::optional<FileStamp> stampOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileStamp{qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     qint64(st.st_ino)};
}

} // namespace

QString AmbrelStore::keepVersionAside(const QByteArray& bytes) {
    const QFileInfo info(m_dataFileLocation);
    const QString stamp = m_clock->now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".conflict-") + stamp;
    QString copy = base + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(copy) || QFileInfo(copy).isSymLink(); ++n)
        copy = base + u'-' + QString::number(n) + QStringLiteral(".json");
    AtomicDataFileWriter().write(copy, bytes);
    return copy;
}

void AmbrelStore::mergeOtherVersion(const std::optional<QString>& copy, bool madeFromBase) {
    // This run's version before the merge, kept only if some of it loses.
    const QByteArray ours = m_repository->documentBytes();
    // Throws when their version does not read: nothing has changed then.
    const std::optional<FileAmbrelRepository::Merge> merge =
        copy ? m_repository->mergeCopy(*copy, madeFromBase) : m_repository->mergeFromFile();
    if (!merge)
        return;
    const DataFileMerger::Result& result = merge->result;
    const auto remember = [this](const QString& path, QStringList differs) {
        ConflictCopy kept;
        kept.path = path;
        if (const std::optional<FileStamp> stamp = stampOf(path))
            kept.size = stamp->size, kept.modified = stamp->modified, kept.inode = stamp->inode;
        kept.readWhole = true;
        kept.differs = std::move(differs);
        m_conflictCopies.removeIf([&](const ConflictCopy& c) { return c.path == path; });
        m_conflictCopies.append(kept);
    };
    try {
        // What lost stays where the user can get it back: ours in a copy of
        // this run's version; theirs in their copy, or one made of it.
        if (!result.lostOurs.isEmpty())
            remember(keepVersionAside(ours), titlesOf(result.lostOurs));
        if (!result.lostTheirs.isEmpty() && !copy)
            remember(keepVersionAside(merge->theirBytes), titlesOf(result.lostTheirs));
        if (!m_repository->fetchStages().contains(m_stage))
            m_repository->upsert(m_stage);
        else if (merge->needsWrite)
            m_repository->writeNow();
        if (copy && madeFromBase && result.lostTheirs.isEmpty()) {
            // Moved aside by this run, and wholly in the file once the merge's
            // write has landed: until then the copy is their only version on
            // disk (a failed write leaves it, for the next start to merge).
            whenSaved(this, [path = *copy] { QFile::remove(path); });
        } else if (copy) {
            remember(*copy, titlesOf(result.lostTheirs));
            ConflictCopy& found = m_conflictCopies.last();
            found.merged = titlesOf(result.added) + titlesOf(result.changed);
            found.mergedTodos = std::count_if(result.added.cbegin(), result.added.cend(),
                                              [](const DataFileMerger::Record& r) {
                                                  return r.slot == PersistenceSnapshot::tasksSlot;
                                              });
            found.mergedChanges = result.added.size() + result.changed.size() - found.mergedTodos;
        }
    } catch (const DataFileError& error) {
        noteDataFolderProblem(error, false);
    } catch (...) {
        setErrorMessage(L(QStringLiteral("保存失败：%@"), {ErrorDescription::current()}));
    }
    if (merge->changedMemory)
        reload();
    if (!copy && result.takesTheirs()) {
        setCaptureActivity([] { return L(QStringLiteral("数据文件已被其他程序更改，这些更改已与你的数据合并")); }, false,
                           true);
    }
    emit dataFolderProblemChanged();
}

// Every conflict copy beside the data file that this run has not read as it
// is now: merged once. Copies that went are forgotten.
void AmbrelStore::scanConflictCopies() {
    if (m_runsInMemory || m_dataFileLocation.isEmpty() || !m_repository)
        return;
    // After the write in flight, and after the data file's own change: the
    // base must be the file as last read.
    if (m_backgroundSave || (m_dataFileWatch && m_dataFileWatch->changed()) || m_dataFolderProblem) {
        if (m_conflictScan)
            m_conflictScan->start(1000);
        return;
    }
    const qsizetype before = m_conflictCopies.size();
    m_conflictCopies.removeIf([](const ConflictCopy& c) { return !QFileInfo::exists(c.path) && !QFileInfo(c.path).isSymLink(); });
    bool changed = m_conflictCopies.size() != before;
    for (const QString& aside : std::exchange(m_keptAside, {})) {
        try {
            mergeOtherVersion(aside, true);
        } catch (...) {
            qCWarning(logger()) << "a version kept aside cannot be read:" << ErrorDescription::current();
        }
        changed = true;
    }
    const QFileInfo data(m_dataFileLocation);
    const QDir folder = data.absoluteDir();
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (!isConflictCopyName(name, data.fileName()))
            continue;
        const QString path = folder.filePath(name);
        const std::optional<FileStamp> stamp = stampOf(path);
        if (!stamp)
            continue;
        const auto known = std::find_if(m_conflictCopies.cbegin(), m_conflictCopies.cend(),
                                        [&](const ConflictCopy& c) { return c.path == path; });
        if (known != m_conflictCopies.cend() && known->size == stamp->size && known->modified == stamp->modified &&
            known->inode == stamp->inode)
            continue;
        changed = true;
        try {
            mergeOtherVersion(path, false);
        } catch (...) {
            // Named as it is, and never deleted by this run.
            ConflictCopy unread;
            unread.path = path;
            unread.size = stamp->size, unread.modified = stamp->modified, unread.inode = stamp->inode;
            unread.differs = {ErrorDescription::current()};
            m_conflictCopies.removeIf([&](const ConflictCopy& c) { return c.path == path; });
            m_conflictCopies.append(unread);
            qCWarning(logger()) << "a copy of the data file cannot be read:" << path;
        }
    }
    if (changed)
        emit dataFolderProblemChanged();
}

const AmbrelStore::ConflictCopy* AmbrelStore::namedConflictCopy() const {
    for (const ConflictCopy& copy : m_conflictCopies)
        if (QFileInfo::exists(copy.path))
            return &copy;
    return nullptr;
}

std::optional<QString> AmbrelStore::dataFileConflictCopy() const {
    const ConflictCopy* copy = namedConflictCopy();
    return copy ? std::optional<QString>(copy->path) : std::nullopt;
}

bool AmbrelStore::canDeleteDataFileConflictCopy() const {
    const ConflictCopy* copy = namedConflictCopy();
    if (!copy || !copy->readWhole)
        return false;
    const std::optional<FileStamp> now = stampOf(copy->path);
    return now && now->size == copy->size && now->modified == copy->modified && now->inode == copy->inode;
}

void AmbrelStore::deleteDataFileConflictCopy() {
    // Only the very file that was read and merged.
    if (!canDeleteDataFileConflictCopy())
        return;
    const QString path = namedConflictCopy()->path;
    if (!QFile::remove(path)) {
        setErrorMessage(L(QStringLiteral("无法删除副本 %@。"), {QDir::toNativeSeparators(path)}));
        return;
    }
    m_conflictCopies.removeIf([&](const ConflictCopy& c) { return c.path == path; });
    emit dataFolderProblemChanged();
}

std::optional<QString> AmbrelStore::dataFileConflictNotice() const {
    const ConflictCopy* copy = namedConflictCopy();
    if (!copy)
        return std::nullopt;
    const QString path = QDir::toNativeSeparators(copy->path);
    if (!copy->readWhole)
        return L(QStringLiteral("数据文件旁的副本 %@ 无法读取（%@），其中的内容没有并入数据文件。它保持原样：请用其他程序查看，把需要的内容在 Ambrel 中重新录入，然后删除该副本。"),
                 {path, copy->differs.value(0)});
    QStringList parts;
    const QString todos = QString::number(copy->mergedTodos), changes = QString::number(copy->mergedChanges);
    if (copy->mergedTodos > 0 && copy->mergedChanges > 0)
        parts.append(L(QStringLiteral("来自同步工具副本的 %@ 个待办和 %@ 处更改已合并：%@。"),
                       {todos, changes, quoted(copy->merged)}));
    else if (copy->mergedTodos > 0)
        parts.append(L(QStringLiteral("来自同步工具副本的 %@ 个待办已合并：%@。"), {todos, quoted(copy->merged)}));
    else if (copy->mergedChanges > 0)
        parts.append(L(QStringLiteral("来自同步工具副本的 %@ 处更改已合并：%@。"), {changes, quoted(copy->merged)}));
    if (copy->differs.isEmpty())
        parts.append(L(QStringLiteral("副本 %@ 中的内容都已在数据文件中，可以删除该副本。"), {path}));
    else
        parts.append(L(QStringLiteral("副本 %@ 中以下事项与数据文件不同，没有采用：%@。需要时在 Ambrel 中修改，然后删除该副本。"),
                       {path, quoted(copy->differs)}));
    return parts.join(u' ');
}
