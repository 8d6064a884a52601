// One start of a program on a data file, up to its first painted window:
//   ambrel <file>   the application as main.cpp builds it; the data file must
//                   sit at $XDG_DATA_HOME/Ambrel/ambrel-v1.json
//   empty <file>    the baseline: open the file through the repository, read
//                   every kind of record, and paint an empty main window of
//                   the application's size
//   bare <file>     an older baseline: read the file with QJsonDocument and
//                   show the task titles in a QListWidget
//   change <file>   as ambrel, then after the first paint the first change
//                   (a task marked done) and later ones of the same kind
// The process ends with _Exit right after that paint, so tearing down is not
// measured; the parent times the whole process. Before it goes it prints its
// peak resident memory in KiB on one line, after it in `change` mode the
// milliseconds of the first change and of a later one.
#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// The high-water mark of this program's resident memory. Not getrusage():
// its maximum survives exec, so it would count the parent's size at fork.
long peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Leaves after the first paint of anything inside `window` has finished:
// one backing-store pass paints the whole window, so the turn after it is
// the first frame.
class FirstPaint final : public QObject {
public:
    // `then` runs after the peak is taken; what it returns ends the line.
    explicit FirstPaint(QWidget* window, std::function<QByteArray()> then = {})
        : m_window(window), m_then(std::move(then)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == m_window) {
                m_seen = true;
                QTimer::singleShot(0, [this] {
                    std::printf("%ld", peakKiB());
                    if (m_then)
                        std::printf(" %s", m_then().constData());
                    std::printf("\n");
                    std::fflush(stdout);
                    std::_Exit(0);
                });
            }
        }
        return false;
    }

private:
    QWidget* m_window;
    std::function<QByteArray()> m_then;
    bool m_seen = false;
};

// One task marked done and open again, three times: each is one write and
// one reload. The first is the first change after start; the third and the
// fifth are later ones of the same kind.
QByteArray changeTimes(AmbrelStore& store) {
    const QList<AmbrelTask> open = store.tasks(AmbrelSection::allTasks, 1);
    if (open.isEmpty())
        return "0 0";
    const QUuid task = open.first().id;
    double milliseconds[6] = {};
    for (int i = 0; i < 6; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (i % 2 == 0)
            store.completeTask(task);
        else
            store.undoCompleteTask(task);
        milliseconds[i] = double(clock.nsecsElapsed()) / 1e6;
    }
    return QByteArray::number(milliseconds[0]) + ' ' + QByteArray::number((milliseconds[2] + milliseconds[4]) / 2);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("kavrin"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrel"));

    if (std::strcmp(argv[1], "bare") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        QStringList titles;
        for (const QJsonValue& task : document.object().value(QStringLiteral("tasks")).toArray())
            titles.append(task.toObject().value(QStringLiteral("title")).toString());
        if (titles.isEmpty())
            return 1;
        QListWidget list;
        list.addItems(titles);
        list.resize(1180, 760);
        FirstPaint done(&list);
        list.show();
        return application.exec();
    }
    if (std::strcmp(argv[1], "empty") == 0) {
        const FileAmbrelRepository repository(QString::fromLocal8Bit(argv[2]));
        // Everything the store reads at start, fetched as it fetches it.
        if (repository.fetchTasks(true).isEmpty() || repository.fetchProjects(true).isEmpty())
            return 1;
        const qsizetype records = repository.fetchStages().size() + repository.fetchCaptures().size() +
                                  repository.fetchGoals(true).size() + repository.fetchContextRecords(true).size() +
                                  repository.fetchFocusSessions().size() + repository.fetchReviews().size() +
                                  repository.fetchRelations().size() + repository.fetchAgentProgressRecords().size() +
                                  repository.fetchAgentTaskLinks().size() + repository.fetchOperations().size();
        if (records < 0)
            return 1;
        QMainWindow window;
        window.setCentralWidget(new QWidget);
        window.resize(1180, 760);
        FirstPaint done(&window);
        window.show();
        return application.exec();
    }
    if (std::strcmp(argv[1], "ambrel") == 0 || std::strcmp(argv[1], "change") == 0) {
        AmbrelApplication shell({QCoreApplication::arguments().mid(0, 1), nullptr, true, {}});
        if (shell.store().tasks().isEmpty())
            return 1;
        std::function<QByteArray()> then;
        if (std::strcmp(argv[1], "change") == 0)
            then = [&shell] { return changeTimes(shell.store()); };
        FirstPaint done(shell.mainWindow(), then);
        shell.openWindow(QStringLiteral("ambrel"));
        return application.exec();
    }
    return 2;
}
