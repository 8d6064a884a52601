// Machines that keep one data folder the same through a sync tool: each
// machine's repository reacts to its file as the store does (a version it
// did not write or take is merged, and written back when memory holds
// more), and a simulated tool carries files between the folders with
// delays, crossing versions and conflict copies. After the edits stop,
// every file comes to the same bytes within a few writes and stays so;
// and when only titles change, every title that lost is named on the
// machine that gave it when it lost, and no notice, as it stands after the
// copies are looked at again, names a title that won or one its own
// machine had replaced.
#include "RepositoryFixtures.h"

#include <QRandomGenerator>
#include <QtTest>

#include <map>
#include <sys/stat.h>
#include <utime.h>

using namespace Fixture;

namespace {

const QString fileName = QStringLiteral("ambrel-v1.json");

// Ids of the records the test makes, drawn from the seed but apart from the
// edits' draws: a seed runs the same every time, and its events stay those
// it had before.
QRandomGenerator idDraws;
QUuid drawnId() {
    quint32 words[4];
    idDraws.fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes);
}

class CountingWriter final : public DataFileWriter {
public:
    int writes = 0;
    void write(const QString& path, const QByteArray& bytes) override {
        ++writes;
        AtomicDataFileWriter().write(path, bytes);
    }
    void writePieces(const QString& path, const QList<QByteArrayView>& pieces) override {
        ++writes;
        AtomicDataFileWriter().writePieces(path, pieces);
    }
};

// The sync tool's step into a folder: a temporary file renamed over the
// target, as every tool does.
void place(const QString& path, const QByteArray& bytes) {
    const QString temp = QFileInfo(path).absolutePath() + QStringLiteral("/.sync-part");
    writeAll(temp, bytes);
    QVERIFY(std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0);
}

// A title a machine gave: who gave it, or -1 for one all machines give.
int authorOf(const QString& title) {
    const qsizetype on = title.lastIndexOf(QStringLiteral(" on "));
    return on < 0 ? -1 : title.mid(on + 4).toInt();
}

// What a machine's notices name: a record, by the title of the version
// whose value lost.
struct Named {
    QUuid id;
    QString title;
    friend bool operator==(const Named&, const Named&) = default;
};
size_t qHash(const Named& n, size_t seed = 0) { return qHashMulti(seed, n.id, n.title); }

struct Machine {
    int index = 0;
    QString folder;
    qint64 clockAheadMs = 0;
    std::shared_ptr<CountingWriter> writer = std::make_shared<CountingWriter>();
    std::unique_ptr<FileAmbrelRepository> repository;
    // Copies merged once, by name.
    QSet<QString> copiesRead;
    // What the notice here says each copy holds that the file did not
    // take, as it stands now: this run's values that lost (kept in a copy
    // of its version), the other version's (kept in their copy). The store
    // looks at every copy again whenever a merge changes memory, so a
    // value that reached the file since is no longer named.
    QHash<QString, QSet<Named>> notice;
    // Only when titles are checked: looking at every copy again is slow.
    bool followNotices = false;
    // Every value that lost in a merge here, named then.
    QSet<Named> lost;
    // This run's edits that another machine's deletion took to the Trash.
    QSet<Named> trashed;
    // Todos this machine deleted: a deletion that lost names the todo by
    // the title it kept.
    QSet<QUuid> deleted;
    // The title this machine last gave each todo.
    QHash<QUuid, QString> gave;
    // Titles of this machine's that it held and renamed: older states of
    // its own. (One a sync tool took away before the next rename was lost.)
    QSet<Named> replaced;
    // Every title this machine held when it gave another: whoever gave it,
    // a user here saw it and changed it, which no notice owes its author.
    QSet<Named> seenAndRenamed;

    QSet<Named> named() const {
        QSet<Named> out;
        for (const QSet<Named>& held : notice)
            out.unite(held);
        return out;
    }

    QString file() const { return folder + u'/' + fileName; }
    // This machine's name, outside the folder the tool keeps the same: fixed,
    // so that a seed breaks its ties alike every time.
    QString machineFile;
    QDateTime now(qint64 tickMs) const { return at(100).addMSecs(tickMs + clockAheadMs); }
    void start() {
        repository.reset();
        repository = std::make_unique<FileAmbrelRepository>(file(), writer);
        repository->keepMachineIn(machineFile);
    }

    // Copies this machine made, for the tool to carry.
    QList<std::pair<QString, QByteArray>> newCopies;
    int copiesMade = 0;

    // A version that lost, kept beside the file as the store keeps it:
    // never a second copy of bytes already there. The copy's name.
    QString keepAside(const QByteArray& bytes) {
        if (const std::optional<QString> present = sameBytesBeside(bytes))
            return *present;
        const QString name = QStringLiteral("ambrel-v1.conflict-m%1-%2.json").arg(index).arg(++copiesMade);
        writeAll(QDir(folder).filePath(name), bytes);
        copiesRead.insert(name);
        newCopies.append({name, bytes});
        return name;
    }
    std::optional<QString> sameBytesBeside(const QByteArray& bytes) const {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("ambrel-v1*.json")}, QDir::Files))
            if (name != fileName && readAll(dir.filePath(name)) == bytes)
                return name;
        return std::nullopt;
    }
    static QSet<Named> namesOf(const QList<DataFileMerger::Record>& records) {
        QSet<Named> out;
        for (const DataFileMerger::Record& record : records)
            out.insert(Named{record.id, record.title});
        return out;
    }
    // Every copy the notice names something for, looked at again (what
    // the checks read: a copy that names nothing names no false loss).
    void lookAgain() {
        if (!followNotices)
            return;
        for (auto it = notice.begin(); it != notice.end(); ++it)
            if (!it->isEmpty() && QFileInfo::exists(folder + u'/' + it.key()))
                *it = namesOf(repository->notTakenFrom(folder + u'/' + it.key()));
    }

    // What the store does when its folder tells of a change.
    void look() {
        if (!QFileInfo::exists(file()) || repository->fileHoldsBase())
            return;
        const QByteArray ours = repository->documentBytes();
        const std::optional<FileAmbrelRepository::Merge> merge = repository->mergeFromFile();
        QVERIFY(merge);
        noteLosses(merge->result);
        if (merge->changedMemory)
            lookAgain();
        if (!merge->result.lostOurs.isEmpty())
            notice[keepAside(ours)] = namesOf(merge->result.lostOurs);
        if (!merge->result.lostTheirs.isEmpty() && !sameBytesBeside(merge->theirBytes))
            notice[keepAside(merge->theirBytes)] = namesOf(merge->result.lostTheirs);
        if (merge->needsWrite)
            repository->writeNow();
    }
    void scanCopies() {
        const QStringList copies =
            QDir(folder).entryList({QStringLiteral("ambrel-v1.*conflict-*.json"), QStringLiteral("ambrel-v1 (*conflicted copy*).json")},
                                   QDir::Files, QDir::Name);
        for (const QString& name : copies) {
            if (copiesRead.contains(name))
                continue;
            copiesRead.insert(name);
            const QByteArray ours = repository->documentBytes();
            const std::optional<FileAmbrelRepository::Merge> merge =
                repository->mergeCopy(folder + u'/' + name, false);
            QVERIFY(merge);
            noteLosses(merge->result);
            if (merge->changedMemory)
                lookAgain();
            if (!merge->result.lostOurs.isEmpty())
                notice[keepAside(ours)] = namesOf(merge->result.lostOurs);
            notice[name] = namesOf(merge->result.lostTheirs);
            if (merge->needsWrite)
                repository->writeNow();
        }
    }
    void noteLosses(const DataFileMerger::Result& result) {
        for (const auto* list : {&result.lostOurs, &result.lostTheirs, &result.deletedUnderOurEdit})
            for (const DataFileMerger::Record& record : *list) {
                const Named n{record.id, record.title};
                if (list == &result.deletedUnderOurEdit)
                    trashed.insert(n);
                else
                    lost.insert(n);
            }
    }

    // One of the edits a user makes, on a todo picked at random.
    void edit(QRandomGenerator& random, qint64 tickMs, QList<QUuid>& made, bool titlesOnly) {
        const QDateTime now = this->now(tickMs);
        const QList<AmbrelTask> tasks = repository->fetchTasks(true);
        // Only titles change, and todos are added and deleted.
        static constexpr int titleKinds[] = {0, 1, 2, 5};
        const int kind = titlesOnly ? titleKinds[random.bounded(4)] : random.bounded(6);
        if (kind == 0 || tasks.isEmpty()) {
            AmbrelTask t = task(repository->fetchStages().first(),
                                QStringLiteral("made at %1").arg(tickMs), owner);
            t.id = drawnId();
            t.createdAt = t.updatedAt = now;
            repository->upsert(t);
            made.append(t.id);
            return;
        }
        AmbrelTask t = tasks.at(random.bounded(int(tasks.size())));
        if (t.deletedAt)
            return;
        if (kind == 1) {
            deleted.insert(t.id);
            repository->softDeleteTask(t.id, now);
            return;
        }
        if ((kind == 2 || kind == 5) && authorOf(t.title) == index)
            replaced.insert(Named{t.id, t.title});
        if (kind == 2 || kind == 5)
            seenAndRenamed.insert(Named{t.id, t.title});
        switch (kind) {
        case 2:
            t.title = QStringLiteral("renamed at %1 on %2").arg(tickMs).arg(index);
            gave.insert(t.id, t.title);
            break;
        case 3:
            t.note = QStringLiteral("noted at %1").arg(tickMs);
            break;
        case 4:
            if (t.status == TaskStatus::completed) {
                t.status = TaskStatus::pending;
                t.completedAt.reset();
            } else {
                t.status = TaskStatus::completed;
                t.completedAt = now;
            }
            break;
        default:
            // The same title given on every machine.
            t.title = QStringLiteral("the title all agree on");
            gave.insert(t.id, t.title);
        }
        ++t.version;
        t.updatedAt = now;
        repository->upsert(t);
    }
};

// What the tool carries: a file's bytes from one folder to another,
// arriving at a later tick, with the versions of every folder it holds and
// when and where it was last changed.
using Versions = std::vector<int>;
using Modified = std::pair<int, int>;

struct Transfer {
    int to;
    int arrives;
    Versions versions;
    Modified modified;
    QByteArray bytes;
    bool copy;
    QString copyName;
};

bool atMost(const Versions& a, const Versions& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] > b[i])
            return false;
    return true;
}

Versions joined(Versions a, const Versions& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = std::max(a[i], b[i]);
    return a;
}

// The tool between the folders, as Syncthing keeps them: each folder's
// change is carried to the others after a random delay; a version that
// arrives older than the folder's is dropped, a newer one replaces it, and
// one made apart from it (both changed) keeps the later changed of the two
// at the name (the same one on every machine) and the other as a conflict
// copy named by when it was made and who changed it last, which goes to
// every folder too. A folder whose own version won makes it a version past
// both, so that the others take it.
struct Tool {
    virtual ~Tool() = default;
    virtual void step(int tick) = 0;
    virtual bool idle() const = 0;
};

struct PeerTool final : Tool {
    std::vector<Machine>& machines;
    QRandomGenerator& random;
    std::vector<QByteArray> known;
    std::vector<Versions> versions;
    std::vector<Modified> modified;
    std::vector<Transfer> pending;
    int copies = 0;

    PeerTool(std::vector<Machine>& m, QRandomGenerator& r) : machines(m), random(r) {
        for (const Machine& machine : machines) {
            known.push_back(readAll(machine.file()));
            versions.push_back(Versions(machines.size(), 0));
            modified.push_back({-1, 0});
        }
    }

    void send(int from, const QByteArray& bytes, int tick, bool copy, const QString& copyName) {
        for (int to = 0; to < int(machines.size()); ++to)
            if (to != from)
                pending.push_back(Transfer{to, tick + 1 + int(random.bounded(4)), versions[from], modified[from],
                                           bytes, copy, copyName});
    }

    // The folder's own change, as the tool's scan finds it.
    void scan(int i, int tick) {
        const QByteArray now = readAll(machines[i].file());
        if (now == known[i])
            return;
        known[i] = now;
        ++versions[i][std::size_t(i)];
        modified[i] = {tick, i};
        send(i, now, tick, false, {});
    }

    // A conflict copy in folder `i`, never a second one of the same name.
    QString keepCopy(int i, const QByteArray& bytes, int tick, int changedBy) {
        QString name = QStringLiteral("ambrel-v1.sync-conflict-%1-%2.json").arg(tick).arg(changedBy);
        const QString path = machines[i].folder + u'/' + name;
        if (QFileInfo::exists(path) && readAll(path) != bytes)
            name = QStringLiteral("ambrel-v1.sync-conflict-%1-%2-%3.json").arg(tick).arg(changedBy).arg(++copies);
        place(machines[i].folder + u'/' + name, bytes);
        ++copies;
        return name;
    }

    void step(int tick) override {
        for (int i = 0; i < int(machines.size()); ++i) {
            for (const auto& [name, bytes] : std::exchange(machines[i].newCopies, {}))
                send(i, bytes, tick, true, name);
            scan(i, tick);
        }
        // What is sent while they land goes after them.
        std::vector<Transfer> landing = std::exchange(pending, {});
        std::vector<Transfer> later;
        for (Transfer& t : landing) {
            if (t.arrives > tick) {
                later.push_back(std::move(t));
                continue;
            }
            Machine& machine = machines[t.to];
            if (t.copy) {
                place(machine.folder + u'/' + t.copyName, t.bytes);
                continue;
            }
            scan(t.to, tick);
            Versions& here = versions[t.to];
            if (atMost(t.versions, here))
                continue;
            const bool concurrent = !atMost(here, t.versions);
            here = joined(here, t.versions);
            const QByteArray bytes = readAll(machine.file());
            if (concurrent && bytes != t.bytes) {
                if (modified[t.to] > t.modified) {
                    // Ours wins: theirs goes aside, ours goes on as newer.
                    send(t.to, t.bytes, tick, true, keepCopy(t.to, t.bytes, tick, t.modified.second));
                    ++here[std::size_t(t.to)];
                    send(t.to, bytes, tick, false, {});
                    continue;
                }
                send(t.to, bytes, tick, true, keepCopy(t.to, bytes, tick, modified[t.to].second));
            }
            modified[t.to] = t.modified;
            if (bytes == t.bytes)
                continue;
            place(machine.file(), t.bytes);
            known[t.to] = t.bytes;
        }
        for (Transfer& t : pending)
            later.push_back(std::move(t));
        pending = std::move(later);
    }

    bool idle() const override { return pending.empty(); }
};

// The tool of a server the folders sync with, as Nextcloud's or Dropbox's:
// a folder's change goes up with the server's version it was made from; one
// made from an older version than the server's is kept there as a
// conflicted copy, which comes down to every folder, and the server's
// version comes down to every folder but the one it came from. An upload
// the folder has since replaced with a later change of its own is dropped,
// as their clients do.
struct ServerTool final : Tool {
    struct Upload {
        int from;
        int arrives;
        int base;
        QByteArray bytes;
        QString copyName;
        int downloads = 0;
    };
    struct Download {
        int to;
        int arrives;
        int version;
        QByteArray bytes;
        QString copyName;
    };
    std::vector<Machine>& machines;
    QRandomGenerator& random;
    QByteArray server;
    int version = 0;
    std::vector<QByteArray> known;
    // How many downloads have replaced each folder's file.
    std::vector<int> downloaded;
    std::vector<int> base;
    std::vector<Upload> uploads;
    std::vector<Download> downloads;

    ServerTool(std::vector<Machine>& m, QRandomGenerator& r) : machines(m), random(r) {
        server = readAll(machines.front().file());
        for (const Machine& machine : machines) {
            known.push_back(readAll(machine.file()));
            downloaded.push_back(0);
            base.push_back(0);
        }
    }

    int later(int tick) { return tick + 1 + int(random.bounded(4)); }

    void scan(int i, int tick) {
        const QByteArray now = readAll(machines[i].file());
        if (now == known[i])
            return;
        known[i] = now;
        uploads.push_back(Upload{i, later(tick), base[i], now, {}, downloaded[i]});
    }

    void step(int tick) override {
        for (int i = 0; i < int(machines.size()); ++i) {
            for (const auto& [name, bytes] : std::exchange(machines[i].newCopies, {}))
                uploads.push_back(Upload{i, later(tick), 0, bytes, name});
            scan(i, tick);
        }
        std::vector<Upload> waiting;
        for (Upload& u : std::exchange(uploads, {})) {
            if (u.arrives > tick) {
                waiting.push_back(std::move(u));
            } else if (!u.copyName.isEmpty()) {
                for (int to = 0; to < int(machines.size()); ++to)
                    if (to != u.from)
                        downloads.push_back(Download{to, later(tick), 0, u.bytes, u.copyName});
            } else if (u.downloads == downloaded[u.from] && u.bytes != known[u.from]) {
                // A client sends the file as it is when the upload goes
                // through and drops one the folder changed meanwhile: the
                // folder's own later version, made from this one, is on its
                // way. (One a download replaced is the only one left of it;
                // with none since, what the folder last held is its own.)
            } else if (u.base == version) {
                server = u.bytes;
                ++version;
                if (known[u.from] == u.bytes)
                    base[u.from] = version;
                for (int to = 0; to < int(machines.size()); ++to)
                    if (to != u.from)
                        downloads.push_back(Download{to, later(tick), version, u.bytes, {}});
            } else if (u.bytes != server) {
                const QString name = QStringLiteral("ambrel-v1 (m%1's conflicted copy %2).json").arg(u.from).arg(tick);
                for (int to = 0; to < int(machines.size()); ++to)
                    downloads.push_back(Download{to, later(tick), 0, u.bytes, name});
                // The uploader takes the server's version.
                downloads.push_back(Download{u.from, later(tick), version, server, {}});
            }
        }
        for (Upload& u : uploads)
            waiting.push_back(std::move(u));
        uploads = std::move(waiting);
        std::vector<Download> pending;
        for (Download& d : std::exchange(downloads, {})) {
            if (d.arrives > tick) {
                pending.push_back(std::move(d));
                continue;
            }
            Machine& machine = machines[d.to];
            if (!d.copyName.isEmpty()) {
                place(machine.folder + u'/' + d.copyName, d.bytes);
                continue;
            }
            if (d.version <= base[d.to])
                continue;
            // A change here not yet sent goes up first, and comes back as a
            // conflicted copy.
            scan(d.to, tick);
            place(machine.file(), d.bytes);
            known[d.to] = d.bytes;
            ++downloaded[d.to];
            base[d.to] = d.version;
        }
        for (Download& d : downloads)
            pending.push_back(std::move(d));
        downloads = std::move(pending);
    }

    bool idle() const override { return uploads.empty() && downloads.empty(); }
};

// A backup tool's touch: new times, the same bytes.
void touch(const QString& path) {
    struct utimbuf times {};
    times.actime = times.modtime = 1'900'000'000;
    ::utime(QFile::encodeName(path).constData(), &times);
}

} // namespace

class tst_Settling : public QObject {
    Q_OBJECT

private slots:
    void machinesSettle_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("machines");
        QTest::addColumn<bool>("titlesOnly");
        QTest::addColumn<bool>("server");
        // A few seeds that run quickly, on both kinds of tool; a wider
        // sweep is a matter of more rows.
        QSet<QString> tags;
        const QStringList shard = qEnvironmentVariable("SETTLING_SHARD").split(u'/');
        const int shards = shard.size() == 2 ? std::max(1, shard.at(1).toInt()) : 0;
        // The rows below, until the sweep's.
        bool fixedRows = true;
        const auto row = [&](const char* tool, quint32 seed, int machines, bool titlesOnly) {
            const QString tag = QStringLiteral("%1 %2 %3 %4").arg(tool).arg(seed).arg(machines).arg(titlesOnly);
            if (tags.contains(tag) || (fixedRows && shards > 0))
                return;
            tags.insert(tag);
            QTest::addRow("%s, seed %u, %d machines%s", tool, seed, machines, titlesOnly ? ", titles only" : "")
                << seed << machines << titlesOnly << (qstrcmp(tool, "server") == 0);
        };
        row("peers", 2, 3, false);
        row("peers", 61, 4, false);
        row("peers", 7, 3, true);
        row("peers", 19, 3, true);
        row("server", 12, 3, true);
        row("server", 13, 3, true);
        // Machines that each kept their own value over the other's wrote
        // in turn without end; a server's version sent back undid a later
        // one.
        row("server", 3, 3, false);
        row("server", 9, 3, true);
        // A client that drops uploads its folder replaced since: a version
        // made elsewhere from an earlier one than this run wrote replaced
        // this run's title whole, and no one told its machine.
        row("server", 7, 3, true);
        row("server", 33, 3, true);
        // A version that held this run's records as the file keeps them (in
        // whole seconds, memory to the millisecond) wrote the same bytes
        // again.
        row("server", 25, 3, true);
        row("server", 40, 3, true);
        row("server", 6, 3, false);
        // A title lost in one machine's merge, then renamed on another that
        // held it: no loss its author is owed a notice of. (Seed 27 shows it
        // too, but its count of writes after the edits varies by run.)
        row("server", 10, 3, true);
        // A title a machine gave and replaced, then restarted: another
        // machine's copy that still held it was named to its user as a
        // change not taken.
        row("server", 3, 3, true);
        // SETTLING_SWEEP=80 adds seeds 1 to 80 on both tools, both kinds of
        // edits, three machines: the wider sweep. SETTLING_SHARD=k/n keeps
        // only every n-th of its rows from the k-th, and none of those above,
        // so that shards run side by side; SETTLING_TITLES_ONLY=1 keeps the
        // kind whose notices are checked too.
        const int sweep = qEnvironmentVariableIntValue("SETTLING_SWEEP");
        const bool titlesOnlySweep = qEnvironmentVariableIntValue("SETTLING_TITLES_ONLY") == 1;
        fixedRows = false;
        int index = 0;
        for (const char* tool : {"peers", "server"})
            for (const bool titlesOnly : {true, false})
                for (int seed = 1; seed <= sweep && (titlesOnly || !titlesOnlySweep); ++seed)
                    if (shards == 0 || index++ % shards == shard.at(0).toInt())
                        row(tool, quint32(seed), 3, titlesOnly);
    }
    void machinesSettle() {
        QFETCH(quint32, seed);
        QFETCH(int, machines);
        QFETCH(bool, titlesOnly);
        QFETCH(bool, server);
        QRandomGenerator random(seed);
        const quint32 idSeed[] = {seed, 1};
        idDraws = QRandomGenerator(idSeed, 2);
        QTemporaryDir root;
        std::vector<Machine> all;
        {
            // The file every machine starts from.
            const QString first = root.filePath(QStringLiteral("m0/") + fileName);
            QDir().mkpath(QFileInfo(first).absolutePath());
            FileAmbrelRepository shared(first, std::make_shared<AtomicDataFileWriter>());
            AmbrelStage s = stage();
            s.id = drawnId();
            shared.upsert(s);
            for (int i = 0; i < 4; ++i) {
                AmbrelTask t = task(s, QStringLiteral("todo %1").arg(i));
                t.id = drawnId();
                shared.upsert(t);
            }
        }
        for (int i = 0; i < machines; ++i) {
            Machine machine;
            machine.index = i;
            machine.folder = root.filePath(QStringLiteral("m%1").arg(i));
            machine.machineFile = root.filePath(QStringLiteral("state-m%1/machine").arg(i));
            QDir().mkpath(QFileInfo(machine.machineFile).absolutePath());
            writeAll(machine.machineFile, QStringLiteral("settling%1\n").arg(i).toLatin1());
            // One clock a little ahead, in part of a second.
            machine.clockAheadMs = i == 1 ? 1700 : 0;
            machine.followNotices = titlesOnly;
            QDir().mkpath(machine.folder);
            if (i > 0)
                QVERIFY(QFile::copy(root.filePath(QStringLiteral("m0/") + fileName), machine.file()));
            all.push_back(std::move(machine));
        }
        for (Machine& machine : all)
            machine.start();
        std::unique_ptr<Tool> tool;
        if (server)
            tool = std::make_unique<ServerTool>(all, random);
        else
            tool = std::make_unique<PeerTool>(all, random);
        QList<QUuid> made;

        // Crossing edits, restarts and touches, a tick being 400 ms.
        int tick = 0;
        for (; tick < 40; ++tick) {
            for (int i = 0; i < int(all.size()); ++i) {
                Machine& machine = all[i];
                const int roll = random.bounded(10);
                if (roll < 3) {
                    // The store takes in a version that came before the
                    // user's change is written.
                    machine.look();
                    machine.edit(random, tick * 400, made, titlesOnly);
                }
                else if (roll == 3)
                    touch(machine.file());
                else if (roll == 4 && random.bounded(4) == 0)
                    machine.start();
                machine.look();
                machine.scanCopies();
                if (QTest::currentTestFailed())
                    return;
            }
            tool->step(tick);
        }

        // The edits stop: every file comes to the same bytes within a few
        // writes.
        std::vector<int> writesBefore;
        for (const Machine& machine : all)
            writesBefore.push_back(machine.writer->writes);
        int quietTicks = 0;
        for (; quietTicks < 8 && tick < 400; ++tick) {
            for (Machine& machine : all) {
                machine.look();
                machine.scanCopies();
            }
            if (QTest::currentTestFailed())
                return;
            tool->step(tick);
            bool same = tool->idle();
            for (const Machine& machine : all)
                same = same && readAll(machine.file()) == readAll(all.front().file());
            quietTicks = same ? quietTicks + 1 : 0;
        }
        QVERIFY2(quietTicks >= 8, "the files never settled");
        for (int i = 0; i < int(all.size()); ++i)
            QVERIFY2(all[i].writer->writes - writesBefore[i] <= 6,
                     qPrintable(QStringLiteral("machine %1 wrote %2 times after the edits stopped")
                                    .arg(i)
                                    .arg(all[i].writer->writes - writesBefore[i])));

        // Quiet: touches, restarts and the files read again write nothing.
        std::vector<int> writesSettled;
        for (const Machine& machine : all)
            writesSettled.push_back(machine.writer->writes);
        for (Machine& machine : all) {
            touch(machine.file());
            machine.look();
            machine.start();
            machine.look();
            machine.scanCopies();
        }
        tool->step(tick);
        QVERIFY(tool->idle());
        for (int i = 0; i < int(all.size()); ++i)
            QCOMPARE(all[i].writer->writes, writesSettled[i]);

        // No todo made anywhere was lost (a deleted one stays in the file,
        // marked deleted).
        const QList<AmbrelTask> kept = FileAmbrelRepository(all.front().file()).fetchTasks(true);
        QSet<QUuid> ids;
        for (const AmbrelTask& t : kept)
            ids.insert(t.id);
        for (const QUuid& id : std::as_const(made))
            QVERIFY2(ids.contains(id), qPrintable(id.toString()));
        if (!titlesOnly)
            return;

        // Titles that lost: each named on the machine that gave it when it
        // lost, unless that machine replaced it itself or another renamed
        // it while holding it (its loss elsewhere is then no loss of the
        // author's: a later change made over it goes on); no notice, as it
        // stands, names a title that won, or one its own machine replaced.
        QHash<QUuid, QString> finalTitle;
        for (const AmbrelTask& t : kept)
            finalTitle.insert(t.id, t.title);
        QSet<QUuid> deleted;
        QSet<Named> seenAndRenamed;
        for (const Machine& machine : all) {
            deleted.unite(machine.deleted);
            seenAndRenamed.unite(machine.seenAndRenamed);
        }
        for (const Machine& machine : all) {
            for (const Named& n : machine.named()) {
                QVERIFY2(authorOf(n.title) < 0 || deleted.contains(n.id) || finalTitle.value(n.id) != n.title,
                         qPrintable(QStringLiteral("machine %1 named the title that won: %2").arg(machine.index).arg(n.title)));
                QVERIFY2(!machine.replaced.contains(n),
                         qPrintable(QStringLiteral("machine %1 named its own older title: %2").arg(machine.index).arg(n.title)));
            }
            for (const Named& n : machine.lost) {
                const int author = authorOf(n.title);
                if (author < 0 || finalTitle.value(n.id) == n.title || all[author].gave.value(n.id) != n.title ||
                    seenAndRenamed.contains(n))
                    continue;
                QVERIFY2(all[author].lost.contains(n),
                         qPrintable(QStringLiteral("%1 lost on machine %2, never named on machine %3")
                                        .arg(n.title)
                                        .arg(machine.index)
                                        .arg(author)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(tst_Settling)
#include "tst_settling.moc"
