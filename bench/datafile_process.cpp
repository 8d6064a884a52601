// One whole-process step on a data file, so that start-up, reading, work and
// the atomic save are measured as a user meets them:
//   add <file>     open the repository, add one task, save (the application)
//   raw <file>     read, parse, serialise and save atomically (the baseline)
//   open <file>    open the repository only
//   parse <file>   read and parse with QJsonDocument only
// An optional third argument names a file that receives the process's peak
// resident memory in kB (VmHWM: the parent's pages, which a spawned child
// briefly shares, do not count there).
#include "repository/FileAmbrelRepository.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <cstdio>
#include <cstring>

namespace {

int run(const char* mode, const QString& path);

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4)
        return 2;
    const int status = run(argv[1], QString::fromLocal8Bit(argv[2]));
    if (argc == 4) {
        QFile in(QStringLiteral("/proc/self/status"));
        in.open(QIODevice::ReadOnly);
        for (const QByteArray& line : in.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) {
                QFile out(QString::fromLocal8Bit(argv[3]));
                out.open(QIODevice::WriteOnly);
                out.write(line.mid(6).trimmed().split(' ').first());
            }
    }
    return status;
}

namespace {

int run(const char* mode, const QString& path) {
    try {
        if (std::strcmp(mode, "add") == 0 || std::strcmp(mode, "open") == 0) {
            FileAmbrelRepository repo(path);
            if (mode[0] == 'a') {
                AmbrelTask t;
                t.ownerID = repo.fetchTasks().constFirst().ownerID;
                t.stageID = repo.fetchStages().constFirst().id;
                t.title = QStringLiteral("新加的任务");
                t.originalInput = t.title;
                t.createdAt = t.updatedAt = QDateTime::currentDateTimeUtc();
                repo.upsert(t);
            }
            return 0;
        }
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return 1;
        const QJsonDocument doc = QJsonDocument::fromJson(in.readAll());
        if (!doc.isObject())
            return 1;
        if (std::strcmp(mode, "parse") == 0)
            return 0;
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(doc.toJson(QJsonDocument::Compact));
        return out.commit() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

} // namespace
