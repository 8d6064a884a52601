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
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <optional>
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

// The stage is this program's own bookkeeping (each start names and dates
// it), never the user's change: it is not named as merged or lost, and a
// difference in it alone keeps no copy.
QList<DataFileMerger::Record> usersRecords(const QList<DataFileMerger::Record>& records) {
    QList<DataFileMerger::Record> out;
    for (const DataFileMerger::Record& record : records)
        // The cycle and the log of pending operations are Ambrel's own: a
        // user never made nor sees either.
        if (record.slot != PersistenceSnapshot::stagesSlot && record.slot != PersistenceSnapshot::operationsSlot)
            out.append(record);
    return out;
}

// A record without a title of its own is named by its kind.
QString kindOf(PersistenceSnapshot::Slot slot) {
    using S = PersistenceSnapshot;
    switch (slot) {
    case S::operationsSlot: return L(QStringLiteral("操作记录"));
    case S::focusSessionsSlot: return L(QStringLiteral("专注记录"));
    case S::reviewsSlot: return L(QStringLiteral("今日总结"));
    case S::relationsSlot: return L(QStringLiteral("关联记录"));
    case S::agentProgressRecordsSlot: return L(QStringLiteral("Agent 进度记录"));
    case S::agentTaskLinksSlot: return L(QStringLiteral("Agent 任务关联"));
    default: return L(QStringLiteral("记录"));
    }
}

QStringList titlesOf(const QList<DataFileMerger::Record>& records) {
    QStringList out;
    for (const DataFileMerger::Record& record : usersRecords(records)) {
        const QString title = record.title.simplified().isEmpty() ? kindOf(record.slot) : record.title;
        if (!out.contains(title))
            out.append(title);
    }
    return out;
}

// A copy beside the data file that already holds `bytes` (a sync tool's
// conflict copy of the very version that lost, or one another machine's
// Ambrel made and the tool carried here).
std::optional<QString> sameBytesBeside(const QString& dataFile, const QByteArray& bytes) {
    const QFileInfo data(dataFile);
    const QDir folder = data.absoluteDir();
    const QString stem = data.completeBaseName();
    for (const QFileInfo& entry : folder.entryInfoList({stem + QStringLiteral("*.json")}, QDir::Files | QDir::Hidden)) {
        if (entry.fileName() == data.fileName() || entry.size() != bytes.size())
            continue;
        QFile file(entry.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
            return entry.absoluteFilePath();
    }
    return std::nullopt;
}

// «a»、«b», at most `shown`: the notice names, it does not list.
QString quoted(const QStringList& titles, qsizetype shown = 5) {
    QStringList parts;
    for (qsizetype i = 0; i < std::min(titles.size(), shown); ++i)
        parts.append(QStringLiteral("«%1»").arg(titles.at(i).simplified()));
    QString out = parts.join(AmbrelLocalization::isEnglish() ? QStringLiteral(", ") : QStringLiteral("、"));
    if (titles.size() > shown)
        out += QStringLiteral("…");
    return out;
}

// The captures and the todos not deleted that the run shows: what a merge
// brings back is named.
struct Present {
    QSet<QUuid> captures;
    QSet<QUuid> tasks;
};

Present presentIn(const AmbrelStore& store) {
    Present out;
    out.captures.reserve(store.captures().size());
    for (const AmbrelCapture& capture : store.captures())
        out.captures.insert(capture.id);
    out.tasks.reserve(store.tasks().size());
    for (const AmbrelTask& task : store.tasks())
        out.tasks.insert(task.id);
    return out;
}

bool changesCapturesOrTasks(const DataFileMerger::Result& result) {
    return std::any_of(result.changed.cbegin(), result.changed.cend(), [](const DataFileMerger::Record& record) {
        return record.slot == PersistenceSnapshot::capturesSlot || record.slot == PersistenceSnapshot::tasksSlot;
    });
}

// Captures and todos this run had removed or deleted that their later
// change keeps, and which the run now shows again.
QStringList broughtBack(const DataFileMerger::Result& result, const Present& before, const AmbrelStore& store) {
    QList<DataFileMerger::Record> back;
    std::optional<Present> now;
    for (const DataFileMerger::Record& record : result.changed) {
        const bool capture = record.slot == PersistenceSnapshot::capturesSlot;
        const bool task = record.slot == PersistenceSnapshot::tasksSlot;
        if ((capture && !before.captures.contains(record.id)) || (task && !before.tasks.contains(record.id))) {
            if (!now)
                now = presentIn(store);
            if ((capture && now->captures.contains(record.id)) || (task && now->tasks.contains(record.id)))
                back.append(record);
        }
    }
    return titlesOf(back);
}

// The copies still there, in the order the notice names them: those that
// hold something the data file did not take (or that do not read) first,
// and of those what lost on this machine (its own copies) before what lost
// elsewhere, the newest first; then those wholly in the data file.
template <typename Copy> QList<const Copy*> inNoticeOrder(const QList<Copy>& copies) {
    QList<const Copy*> out;
    for (const Copy& copy : copies)
        if (QFileInfo::exists(copy.path))
            out.append(&copy);
    const auto holdsLoss = [](const Copy* c) { return !c->readWhole || !c->differs.isEmpty(); };
    std::stable_sort(out.begin(), out.end(), [&](const Copy* a, const Copy* b) {
        if (holdsLoss(a) != holdsLoss(b))
            return holdsLoss(a);
        if (holdsLoss(a) && a->madeHere != b->madeHere)
            return a->madeHere;
        return a->read.modified > b->read.modified;
    });
    return out;
}

// A copy as it is now, itself rather than what a link names.
std::optional<DataFileWatch::Identity> stampOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return DataFileWatch::identityOf(st);
}

} // namespace

QString AmbrelStore::keepVersionAside(const QByteArray& bytes) {
    // One copy per version: never a second one of bytes already beside it.
    if (const std::optional<QString> present = sameBytesBeside(m_dataFileLocation, bytes))
        return *present;
    const QString stem = conflictStem();
    QString copy = stem + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(copy) || QFileInfo(copy).isSymLink(); ++n)
        copy = stem + u'-' + QString::number(n) + QStringLiteral(".json");
    AtomicDataFileWriter().write(copy, bytes);
    m_copiesMadeHere.insert(copy);
    qCInfo(logger()) << "a version that lost in a merge was kept as" << copy;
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
    const QList<DataFileMerger::Record> lostOurs = usersRecords(result.lostOurs);
    const QList<DataFileMerger::Record> lostTheirs = usersRecords(result.lostTheirs);
    // What a copy named earlier holds may since have reached the data file
    // (the other machine took it, or made a later change), and what it held
    // alike may since have lost (this run's value, kept there, that a later
    // version replaced while this run had nothing of its own to lose): the
    // notice names what differs now. So after a copy's merge that changed
    // memory: it may have brought in what another copy was named for.
    if (merge->changedMemory) {
        QList<std::pair<QString, bool>> couldGo;
        for (ConflictCopy& known : m_conflictCopies) {
            if (!known.readWhole || !QFileInfo::exists(known.path))
                continue;
            try {
                known.differs = titlesOf(m_repository->notTakenFrom(known.path));
            } catch (...) {
                qCWarning(logger()) << "a copy of the data file cannot be read again:" << known.path;
            }
            // A copy of this run's own that the file has caught up with is
            // of no use to anyone, also when some of it was taken earlier
            // (that is in the file): it goes without a word.
            if (known.differs.isEmpty())
                couldGo.append({known.path, !known.madeHere});
        }
        for (const auto& [path, said] : std::as_const(couldGo))
            removeCopyOnceHeld(path, said);
    }
    const auto remember = [this](const QString& path, QStringList differs) {
        ConflictCopy kept;
        kept.path = path;
        kept.madeHere = m_copiesMadeHere.contains(path);
        if (const std::optional<DataFileWatch::Identity> stamp = stampOf(path))
            kept.read = *stamp;
        kept.readWhole = true;
        kept.differs = std::move(differs);
        m_conflictCopies.removeIf([&](const ConflictCopy& c) { return c.path == path; });
        m_conflictCopies.append(kept);
    };
    try {
        // What lost stays where the user can get it back: ours in a copy of
        // this run's version; theirs in their copy, or one made of it.
        if (!lostOurs.isEmpty())
            remember(keepVersionAside(ours), titlesOf(lostOurs));
        // A sync tool's copy of their very version already keeps it.
        if (!lostTheirs.isEmpty() && !copy && !sameBytesBeside(m_dataFileLocation, merge->theirBytes))
            remember(keepVersionAside(merge->theirBytes), titlesOf(lostTheirs));
        // The stage as the merge settled it is this run's from now on: the
        // name and start this run gave it at start lose or win by the
        // merge's rule, alike on both machines, and are never written back
        // only because they differ. A stage their version removed is added
        // again, as this run's todos name it.
        const QList<AmbrelStage> stages = m_repository->fetchStages();
        const auto settled = std::find_if(stages.cbegin(), stages.cend(),
                                          [&](const AmbrelStage& stage) { return stage.id == m_stage.id; });
        if (settled == stages.cend()) {
            m_repository->upsert(m_stage);
        } else {
            m_stage = *settled;
            if (merge->needsWrite)
                m_repository->writeNow();
        }
        if (copy && madeFromBase && lostTheirs.isEmpty()) {
            // Moved aside by this run, and wholly in the file once the merge's
            // write has landed: until then the copy is their only version on
            // disk (a failed write leaves it, for the next start to merge).
            removeCopyOnceHeld(*copy, false);
        } else if (copy) {
            remember(*copy, titlesOf(lostTheirs));
            ConflictCopy& found = m_conflictCopies.last();
            const QList<DataFileMerger::Record> added = usersRecords(result.added);
            const QList<DataFileMerger::Record> changed = usersRecords(result.changed);
            found.merged = titlesOf(added + changed);
            found.mergedTodos = std::count_if(added.cbegin(), added.cend(), [](const DataFileMerger::Record& r) {
                return r.slot == PersistenceSnapshot::tasksSlot;
            });
            found.mergedChanges = added.size() + changed.size() - found.mergedTodos;
            if (found.differs.isEmpty())
                removeCopyOnceHeld(*copy, !found.madeHere);
        }
    } catch (const DataFileError& error) {
        noteDataFolderProblem(error, false);
    } catch (...) {
        setErrorMessage(L(QStringLiteral("保存失败：%@"), {ErrorDescription::current()}));
    }
    // What the run showed until now (its lists change only as it reloads),
    // looked at only when the merge changed a capture or a todo.
    const bool named = !copy && result.takesTheirs();
    const std::optional<Present> before =
        named && changesCapturesOrTasks(result) ? std::optional<Present>(presentIn(*this)) : std::nullopt;
    if (merge->changedMemory) {
        reload();
        remindersFollowOutsideChanges();
    }
    // A todo deleted elsewhere while edited here is named, with where the
    // edit is: in the Trash with it.
    const QStringList trashed = titlesOf(result.deletedUnderOurEdit);
    if (named || !trashed.isEmpty()) {
        const QStringList back = before ? broughtBack(result, *before, *this) : QStringList();
        setCaptureActivity(
            [back, trashed] {
                QString line =
                    back.isEmpty()
                        ? L(QStringLiteral("数据文件已被其他程序更改，这些更改已与你的数据合并"))
                        : L(QStringLiteral("数据文件已被其他程序更改，这些更改已与你的数据合并；其中较晚的更改使这些内容重新出现：%@"),
                            {quoted(back)});
                if (!trashed.isEmpty())
                    line += (AmbrelLocalization::isEnglish() ? QStringLiteral(". ") : QStringLiteral("。")) +
                            L(QStringLiteral("你在本机修改的这些待办已在其他地方删除，修改随待办一起在回收站中：%@"),
                              {quoted(trashed)});
                return line;
            },
            false, true);
    }
    emit dataFolderProblemChanged();
}

// A copy that holds nothing the data file will lack once memory is written
// goes then, whoever made it: only the very file judged. The copies a user
// was shown are said once for all that go together; this run's own and a
// version it moved aside go without a word.
void AmbrelStore::removeCopyOnceHeld(const QString& path, bool said) {
    try {
        if (!m_repository->holdsAllOf(path))
            return;
    } catch (...) {
        return;
    }
    const std::optional<DataFileWatch::Identity> judged = stampOf(path);
    if (!judged)
        return;
    whenSaved(this, [this, path, judged, said] {
        const std::optional<DataFileWatch::Identity> now = stampOf(path);
        if (!now || !judged->sameVersionAs(*now) || !QFile::remove(path))
            return;
        qCInfo(logger()) << "a copy holding nothing the data file lacks was removed:" << path;
        if (!said) {
            m_conflictCopies.removeIf([&](const ConflictCopy& c) { return c.path == path; });
            m_copiesMadeHere.remove(path);
            emit dataFolderProblemChanged();
            return;
        }
        const auto known = std::find_if(m_conflictCopies.cbegin(), m_conflictCopies.cend(),
                                        [&](const ConflictCopy& c) { return c.path == path; });
        if (known != m_conflictCopies.cend())
            for (const QString& title : known->merged)
                if (!m_copiesRemoved.merged.contains(title))
                    m_copiesRemoved.merged.append(title);
        m_conflictCopies.removeIf([&](const ConflictCopy& c) { return c.path == path; });
        m_copiesMadeHere.remove(path);
        if (m_copiesRemoved.count++ == 0)
            QTimer::singleShot(0, this, [this] {
                const RemovedCopies gone = std::exchange(m_copiesRemoved, {});
                const QString count = QString::number(gone.count);
                setCaptureActivity(
                    [gone, count] {
                        return gone.merged.isEmpty()
                                   ? L(QStringLiteral("已删除数据文件旁的 %@ 个副本，其中的内容都已在数据文件中"), {count})
                                   : L(QStringLiteral("已删除数据文件旁的 %@ 个副本，其中的内容都已在数据文件中，包括从中合并的：%@"),
                                       {count, quoted(gone.merged)});
                    },
                    false, true);
                emit dataFolderProblemChanged();
            });
    });
}

// A copy already looked at, still there, that holds the bytes at `path`.
std::optional<QString> AmbrelStore::copyWithBytesOf(const QString& path) const {
    std::optional<QByteArray> bytes;
    for (const ConflictCopy& copy : m_conflictCopies) {
        if (!copy.readWhole || copy.path == path || QFileInfo(copy.path).isSymLink() ||
            QFileInfo(copy.path).size() != QFileInfo(path).size())
            continue;
        if (!bytes) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            bytes = file.readAll();
        }
        QFile mine(copy.path);
        if (mine.open(QIODevice::ReadOnly) && mine.readAll() == *bytes)
            return copy.path;
    }
    return std::nullopt;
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
        const std::optional<DataFileWatch::Identity> stamp = stampOf(path);
        if (!stamp)
            continue;
        const auto known = std::find_if(m_conflictCopies.cbegin(), m_conflictCopies.cend(),
                                        [&](const ConflictCopy& c) { return c.path == path; });
        if (known != m_conflictCopies.cend() && known->read.sameVersionAs(*stamp))
            continue;
        const auto twin = m_twinCopies.constFind(path);
        if (twin != m_twinCopies.cend() && twin->sameVersionAs(*stamp))
            continue;
        // The same version as another copy beside the file (another
        // machine's Ambrel kept it as this run did, a sync tool copied a
        // machine's copy): one is enough. The copy whose name comes first
        // stays, on every machine alike, so one always does.
        if (const std::optional<QString> same = copyWithBytesOf(path); same && !QFileInfo(path).isSymLink()) {
            const QString later = std::max(*same, path);
            if (QFile::remove(later)) {
                m_conflictCopies.removeIf([&](const ConflictCopy& c) { return c.path == later; });
                qCInfo(logger()) << "a copy the same as" << std::min(*same, path) << "was removed:" << later;
                changed = true;
                if (later == path)
                    continue;
            } else if (later == path) {
                m_twinCopies.insert(path, *stamp);
                continue;
            }
        }
        changed = true;
        try {
            mergeOtherVersion(path, false);
        } catch (...) {
            // Named as it is, and never deleted by this run.
            ConflictCopy unread;
            unread.path = path;
            unread.read = *stamp;
            unread.unreadable = std::current_exception();
            m_conflictCopies.removeIf([&](const ConflictCopy& c) { return c.path == path; });
            m_conflictCopies.append(unread);
            qCWarning(logger()) << "a copy of the data file cannot be read:" << path;
        }
    }
    if (changed)
        emit dataFolderProblemChanged();
}

const AmbrelStore::ConflictCopy* AmbrelStore::namedConflictCopy() const {
    const auto copies = inNoticeOrder(m_conflictCopies);
    return copies.isEmpty() ? nullptr : copies.first();
}

std::optional<QString> AmbrelStore::dataFileConflictCopy() const {
    const ConflictCopy* copy = namedConflictCopy();
    return copy ? std::optional<QString>(copy->path) : std::nullopt;
}

bool AmbrelStore::canDeleteDataFileConflictCopy() const {
    const ConflictCopy* copy = namedConflictCopy();
    if (!copy || !copy->readWhole)
        return false;
    const std::optional<DataFileWatch::Identity> now = stampOf(copy->path);
    return now && copy->read.sameVersionAs(*now);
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

void AmbrelStore::offerOlderFile() {
    m_olderFile.reset();
    const std::optional<QString> offered = m_repository->olderFileOffer();
    // Nothing to offer, but the file is not what this machine left: said,
    // not passed over.
    if (!offered && m_repository->wentBackWithNothingKept())
        setCaptureActivity(
            [] {
                return L(QStringLiteral("数据文件比这台电脑上次写入的版本旧（可能是旧的数据文件夹被复制或同步了回来），这台电脑写入的版本没有留下，缺少的更改无法取回。"));
            },
            false, true);
    if (!offered)
        return;
    QStringList lacks;
    try {
        lacks = titlesOf(usersRecords(m_repository->notTakenFrom(*offered)));
    } catch (...) {
        qCWarning(logger()) << "what this machine last wrote cannot be read, and is not offered:" << *offered;
        return;
    }
    // All of it reached the file some other way: nothing to offer.
    if (lacks.isEmpty()) {
        m_repository->forgetOlderFileOffer();
        return;
    }
    m_olderFile = OlderFile{*offered, lacks};
}

QString AmbrelStore::olderFileNotice(bool whole) const {
    // The notice names a few; "Details…" all of them.
    const QString lacks = whole ? quoted(m_olderFile->lacks, m_olderFile->lacks.size()) : quoted(m_olderFile->lacks);
    return L(QStringLiteral("数据文件比这台电脑上次写入的版本旧（可能是旧的数据文件夹被复制或同步了回来），缺少：%@。这台电脑写入的版本保存在 %@。选择“取回更改”把它并入数据文件，或选择“保留旧文件”。"),
             {lacks, QDir::toNativeSeparators(m_olderFile->offered)});
}

void AmbrelStore::takeBackOlderFileOffer() {
    if (!m_olderFile || !m_repository)
        return;
    const QString offered = m_olderFile->offered;
    std::optional<FileAmbrelRepository::Merge> merge;
    try {
        merge = m_repository->mergeCopy(offered, false);
        if (merge && merge->needsWrite)
            m_repository->writeNow();
    } catch (const DataFileError& error) {
        noteDataFolderProblem(error, false);
    } catch (...) {
        setErrorMessage(L(QStringLiteral("无法取回这台电脑写入的版本：%@"), {ErrorDescription::ofRead(std::current_exception())}));
        return;
    }
    if (!merge)
        return;
    const QStringList back = titlesOf(usersRecords(merge->result.changed + merge->result.added));
    if (merge->changedMemory) {
        reload();
        remindersFollowOutsideChanges();
    }
    // Kept until the file holds it: a write that failed leaves the offer
    // for the next start.
    if (!m_dataFolderProblem)
        m_repository->forgetOlderFileOffer();
    m_olderFile.reset();
    setCaptureActivity([back] { return L(QStringLiteral("已取回这台电脑写入的更改：%@"), {quoted(back)}); }, false, true);
    emit dataFolderProblemChanged();
}

void AmbrelStore::keepOlderFile() {
    if (!m_olderFile || !m_repository)
        return;
    m_repository->forgetOlderFileOffer();
    m_olderFile.reset();
    emit dataFolderProblemChanged();
}

// A few lines: the first copy and what it holds, the others by file name
// (the folder said once). "Details…" lists every copy and all it holds.
std::optional<QString> AmbrelStore::dataFileConflictNotice() const {
    const ConflictCopy* copy = namedConflictCopy();
    if (!copy)
        return std::nullopt;
    const QString name = QFileInfo(copy->path).fileName();
    const QString folder = (AmbrelLocalization::isEnglish() ? QStringLiteral(" ") : QString()) +
                           L(QStringLiteral("（在 %@ 中）"), {QDir::toNativeSeparators(QFileInfo(copy->path).absolutePath())});
    if (!copy->readWhole)
        return L(QStringLiteral("数据文件旁的副本 %@ 无法读取（%@），其中的内容没有并入数据文件。它保持原样：请用其他程序查看，把需要的内容在 Ambrel 中重新录入，然后删除该副本。"),
                 {name + folder, ErrorDescription::ofRead(copy->unreadable)});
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
        parts.append(L(QStringLiteral("副本 %@ 中的内容都已在数据文件中，可以删除该副本。"), {name + folder}));
    else
        parts.append(L(QStringLiteral("副本 %@ 中以下事项与数据文件不同，没有采用：%@。需要时在 Ambrel 中修改，然后删除该副本。"),
                       {name + folder, quoted(copy->differs)}));
    // Every other copy that holds what was not taken, newest first: none
    // waits behind the one named. A few by name; the rest are counted.
    QStringList others;
    for (const ConflictCopy* other : inNoticeOrder(m_conflictCopies))
        if (other != copy && (!other->readWhole || !other->differs.isEmpty()))
            others.append(QFileInfo(other->path).fileName());
    constexpr qsizetype shown = 3;
    QString named = others.mid(0, shown).join(AmbrelLocalization::isEnglish() ? QStringLiteral(", ") : QStringLiteral("、"));
    if (others.size() > shown)
        named += QStringLiteral("…");
    if (others.size() == 1)
        parts.append(L(QStringLiteral("另有 1 个副本也有没有采用的内容：%@。"), {named}));
    else if (!others.isEmpty())
        parts.append(L(QStringLiteral("另有 %@ 个副本也有没有采用的内容（最新的在前）：%@。"),
                       {QString::number(others.size()), named}));
    return parts.join(u' ');
}

// What "Details…" says: every copy, by its whole path, with all it holds
// that the data file did not take and all that was taken from it, then what
// to do.
std::optional<QString> AmbrelStore::dataFileConflictExplanation() const {
    const QList<const ConflictCopy*> copies = inNoticeOrder(m_conflictCopies);
    if (copies.isEmpty())
        return std::nullopt;
    const QString separator = AmbrelLocalization::isEnglish() ? QStringLiteral(", ") : QStringLiteral("、");
    const auto all = [&](const QStringList& titles) {
        QStringList parts;
        for (const QString& title : titles)
            parts.append(QStringLiteral("«%1»").arg(title.simplified()));
        return parts.join(separator);
    };
    const QString folder = QDir::toNativeSeparators(QFileInfo(copies.first()->path).absolutePath());
    QStringList lines{copies.size() == 1
                          ? L(QStringLiteral("数据文件夹 %@ 中有 1 个数据文件的副本："), {folder})
                          : L(QStringLiteral("数据文件夹 %@ 中有 %@ 个数据文件的副本（有没有采用的内容的在前，最新的在前）："),
                              {folder, QString::number(copies.size())})};
    for (const ConflictCopy* copy : copies) {
        const QString path = QDir::toNativeSeparators(copy->path);
        if (!copy->readWhole)
            lines.append(L(QStringLiteral("• %@：无法读取（%@），保持原样"), {path, ErrorDescription::ofRead(copy->unreadable)}));
        else if (copy->differs.isEmpty())
            lines.append(L(QStringLiteral("• %@：其中的内容都已在数据文件中"), {path}));
        else
            lines.append(L(QStringLiteral("• %@：以下事项与数据文件不同，没有采用：%@"), {path, all(copy->differs)}));
        if (copy->readWhole && !copy->merged.isEmpty())
            lines.append(QStringLiteral("  ") + L(QStringLiteral("已从中合并：%@"), {all(copy->merged)}));
    }
    lines.append(L(QStringLiteral("数据文件保存的是合并后的结果，副本中没有采用的内容不会再自动并入：需要时在 Ambrel 中修改，然后删除该副本。“删除副本”只删除通知中首先提到的副本。")));
    return lines.join(u'\n');
}
