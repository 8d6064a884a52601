#pragma once

// A data file as the application leaves it, a live store on a fresh copy of
// it, and the repository's one-change write on it, shared by the store
// benchmarks that write.

#include "StoreFixture.h"
#include "repository/FileAmbrelRepository.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

namespace LiveStoreFixture {

struct SavedFile {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    QString pristine;
    QUuid owner;
    QUuid stage;
    AmbrelTask firstTask;
    QList<QUuid> taskIDs;
};

// One file per size, made once; every benchmark works on a copy. Saved once
// by the repository, as the application leaves its file, so no timed write
// pays for encoding records read in another form.
inline const SavedFile& savedFile(int tasks) {
    return DataFileFixture::madeOnce<SavedFile>(tasks, [](SavedFile& f, int tasks) {
        const PersistenceSnapshot s = DataFileFixture::makeSnapshot(tasks);
        f.owner = s.tasks.first().ownerID;
        f.stage = s.stages.first().id;
        f.firstTask = s.tasks.first();
        f.taskIDs.reserve(s.tasks.size());
        for (const AmbrelTask& task : s.tasks)
            f.taskIDs.append(task.id);
        f.pristine = f.dir->filePath(QStringLiteral("pristine.json"));
        DataFileFixture::writeFile(f.pristine, s);
        FileAmbrelRepository(f.pristine).upsert(f.firstTask);
    });
}

inline QString copyOf(const SavedFile& f, const QTemporaryDir& dir) {
    return DataFileFixture::copyIntoDataFolder(f.pristine, dir);
}

inline void countMegabytes(benchmark::State& state, const QString& path) {
    state.counters["MB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

// A live store on a fresh copy of the file, with the identities its records
// carry and both model engines off, its start-up jobs already run. `prepare`
// may change the copy or the settings before the store opens.
struct LiveStore {
    using Prepare = std::function<void(LiveStore&, MemorySettings&)>;

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<AmbrelStore> store;

    explicit LiveStore(const SavedFile& f, const Prepare& prepare = {}) : path(copyOf(f, dir)) {
        auto settings = std::make_shared<MemorySettings>();
        settings->setValue(QStringLiteral("localOwnerID"), Ids::text(f.owner));
        settings->setValue(QStringLiteral("localStageID"), Ids::text(f.stage));
        settings->setValue(QStringLiteral("localCodexCaptureEnabled"), false);
        settings->setValue(QStringLiteral("customAPICaptureEnabled"), false);
        if (prepare)
            prepare(*this, *settings);
        store = StoreFixture::liveStore(StoreFixture::services(path, settings));
        QCoreApplication::sendPostedEvents();
    }
};

// As the repository benchmark's one change: validation, checks and the
// whole file rewritten atomically.
inline void repositoryTaskChange(benchmark::State& state, const SavedFile& f) {
    QTemporaryDir dir;
    const QString path = copyOf(f, dir);
    FileAmbrelRepository repository(path);
    AmbrelTask task = f.firstTask;
    // The first saves of a process also pay for fresh memory pages.
    repository.upsert(task);
    repository.upsert(task);
    int n = 0;
    for (auto _ : state) {
        task.title = QStringLiteral("改过的标题 %1").arg(++n);
        repository.upsert(task);
    }
    countMegabytes(state, path);
}

} // namespace LiveStoreFixture
