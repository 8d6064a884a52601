// One start of a program on a data file, up to its first painted window:
//   ambrel <file>   the application as main.cpp builds it; the data file must
//                   sit at $XDG_DATA_HOME/Ambrel/ambrel-v1.json
//   bare <file>     the baseline: read the file with QJsonDocument and show
//                   the task titles in a QListWidget
// The process ends with _Exit right after that paint, so tearing down is not
// measured; the parent times the whole process.
#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"
#include "stores/AmbrelStore.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Leaves after the first paint of anything inside `window` has finished:
// one backing-store pass paints the whole window, so the turn after it is
// the first frame.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == m_window) {
                m_seen = true;
                QTimer::singleShot(0, [] {
                    std::fflush(stdout);
                    std::_Exit(0);
                });
            }
        }
        return false;
    }

private:
    QWidget* m_window;
    bool m_seen = false;
};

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
    if (std::strcmp(argv[1], "ambrel") == 0) {
        AmbrelApplication shell({QCoreApplication::arguments().mid(0, 1), nullptr, true, {}});
        if (shell.store().tasks().isEmpty())
            return 1;
        FirstPaint done(shell.mainWindow());
        shell.openWindow(QStringLiteral("ambrel"));
        return application.exec();
    }
    return 2;
}
