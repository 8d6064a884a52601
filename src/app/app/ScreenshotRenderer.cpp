/*
 * Renders the application's windows, sheets and sample widgets to PNG files and returns how many
 * were written. renderAll takes a live shell through a fixed series of steps: each changes the
 * store's section, search text or selection, or opens a window, and save() then runs the event
 * loop and grabs the widget. The steps share one store, so a state left by one would show in the
 * next picture; that is why search text and sections are put back between them. The last two
 * pictures' runs build shells of their own on a temporary data folder, by way of XDG_DATA_HOME,
 * and restore the variable afterwards.
 */
#include "app/ScreenshotRenderer.h"
#include "capture/CaptureTimeReading.h"
#include "planning/LocalRuleCaptureProvider.h"

#include "app/AmbrelApplication.h"
#include "app/AmbrelCompactWindow.h"
#include "app/AmbrelMainWindow.h"
#include "app/ErrorAlert.h"
#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "views/AmbrelRootView.h"
#include "views/home/AmbrelHomeView.h"
#include "views/inspector/AmbrelInspectorView.h"
#include "views/MenuBarAmbrelView.h"
#include "views/settings/AgentTaskImportSheet.h"
#include "views/settings/AmbrelSettingsView.h"
#include "views/capture/CaptureCandidateEditorSheet.h"
#include "views/capture/CaptureClarificationSheet.h"
#include "views/capture/CaptureReviewRow.h"
#include "support/AmbrelTheme.h"
#include "support/Ids.h"
#include "support/Settings.h"
#include "support/ZonedCalendar.h"
#include "views/editors/ProjectEditSheet.h"
#include "views/editors/ProjectManagementControls.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"

#include "views/components/AgentProgressBadge.h"
#include "views/components/AmbrelDayFormat.h"
#include "views/components/AmbrelSectionHeader.h"
#include "views/components/CommitmentRow.h"
#include "views/components/EmptyAmbrelSection.h"
#include "views/components/HealthBadge.h"
#include "views/components/ProjectIdentityMark.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <memory>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

namespace {

// Waits in a nested event loop, so timers, signals and repaints go on meanwhile; a plain sleep
// would hold back the very changes the callers wait for.
void waitFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The shared small views side by side, as the home page and inspector use them.
std::unique_ptr<QWidget> componentGallery(AmbrelStore& store) {
    // The widgets added to the layout become the gallery's children, so the returned pointer owns
    // them all.
    auto gallery = std::make_unique<QWidget>();
    gallery->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(gallery.get());
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(new AmbrelSectionHeader(L(QStringLiteral("项目")), store.projects().size(),
                                              L(QStringLiteral("查看全部")), [] {}));
    const QList<AmbrelTask> tasks = store.tasks(AmbrelSection::allTasks);
    for (int i = 0; i < tasks.size() && i < 4; ++i) {
        // Stays empty for a task whose project is not in the store, and the row is then built
        // without one.
        std::optional<AmbrelProject> project;
        for (const AmbrelProject& candidate : store.projects())
            if (tasks[i].projectID == candidate.id)
                project = candidate;
        layout->addWidget(new CommitmentRow(tasks[i], project, {}, {}));
    }
    auto* marks = new QHBoxLayout;
    for (const AmbrelProject& project : store.projects()) {
        marks->addWidget(new ProjectIdentityMark(project));
        marks->addWidget(new HealthBadge(project.health, project.status));
    }
    marks->addStretch(1);
    layout->addLayout(marks);
    auto* badges = new QHBoxLayout;
    // One badge for each of the four statuses; only the in-progress record carries a number (45),
    // the others pass none.
    for (const AgentWorkStatus status :
         {AgentWorkStatus::inProgress, AgentWorkStatus::done, AgentWorkStatus::blocked, AgentWorkStatus::failed})
        badges->addWidget(new AgentProgressBadge(AgentProgressRecord(
            QStringLiteral("gallery"), QStringLiteral("codex"), std::nullopt, status,
            status == AgentWorkStatus::inProgress ? std::optional<qint64>(45) : std::nullopt, std::nullopt,
            std::nullopt, QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc())));
    badges->addStretch(1);
    layout->addLayout(badges);
    layout->addWidget(new AmbrelSectionHeader(ambrelDayTitle(QDateTime::currentDateTimeUtc())));
    layout->addWidget(new EmptyAmbrelSection(L(QStringLiteral("暂无待办")), L(QStringLiteral("在下方直接写下一件事即可。")),
                                             QStringLiteral("checklist")));
    // Measured after the last section is added, so the height covers them all at the fixed width
    // of 640.
    gallery->resize(640, gallery->sizeHint().height());
    return gallery;
}

// Returns whether the file was written; callers add that to their count, so a failed write counts
// 0 and stops nothing. The widget stays shown afterwards, and hiding or closing it is left to the
// caller.
bool save(QWidget* widget, const QString& path) {
    widget->show();
    // Pages whose arrangement depends on their width settle over several
    // posted layout requests; grab only once they have all run.
    for (int pass = 0; pass < 8; ++pass) {
        // Handling one layout request can post the next, for a child or a parent, so a single pass
        // could grab a half-arranged page.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return widget->grab().save(path);
}

// Every group of the settings form at full length, and the agent task
// import sheet once its scan has published.
int renderSettingsDetails(AmbrelApplication& shell, const std::function<QString(const QString&)>& path) {
    // Needs shell.showSettings() to have run, as renderAll does just before. view() is null when
    // the window has built no form.
    AmbrelSettingsView* view = shell.settingsWindow()->view();
    if (!view)
        return 0;
    int written = 0;
    // The widget inside the scroll area has its full height, so grabbing it instead of the window
    // also takes in what is scrolled out of sight.
    if (auto* scroll = view->findChild<QScrollArea*>(); scroll && scroll->widget()) {
        QWidget* form = scroll->widget();
        // This grab does not go through save(), so pending layout work has to run here.
        QCoreApplication::processEvents();
        written += form->grab().save(path(QStringLiteral("settings-form")));
    }
    view->showAgentTaskSheet();
    AgentTaskImportSheet* sheet = view->agentTaskSheet();
    // At most ten seconds for the scan; if it is still running then, the sheet is pictured as it
    // stands.
    QDeadlineTimer deadline(10000);
    // One pass before the first check, so that a refresh started through the event loop is seen as
    // running; without it the loop below could end at once.
    QCoreApplication::processEvents();
    while (shell.store().isRefreshingAgentTasks() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Only after the wait, so that the rows the scan has published are there to be selected.
    sheet->selectAll();
    written += save(sheet, path(QStringLiteral("agent-import")));
    sheet->dismiss();
    return written;
}

// A live run on a damaged data file: the main window with its notice, the
// alert, and the alert laid over the window as the desktop stacks them.
int renderMemoryMode(const std::function<QString(const QString&)>& path) {
    // The folder is deleted when this object goes at the end of the function, which is after the
    // shell in the inner block has been destroyed.
    QTemporaryDir home;
    if (!home.isValid())
        return 0;
    const QString data = home.filePath(QStringLiteral(".local/share"));
    QDir().mkpath(data + QStringLiteral("/Ambrel"));
    QFile damaged(data + QStringLiteral("/Ambrel/ambrel-v1.json"));
    if (!damaged.open(QIODevice::WriteOnly))
        return 0;
    // JSON that breaks off inside the tasks array: no parser can read it as a whole document.
    damaged.write("{\"schemaVersion\":4,\"tasks\":[");
    damaged.close();
    // The variable belongs to the whole process, which the caller's shell shares, so its old value
    // is kept to be put back below.
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // Set before the shell is built, so that the shell starts on the damaged file and not on the
    // user's own data.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    int written = 0;
    {
        // A live shell takes the desktop's appearance: keep the one rendered.
        const AmbrelAppearance appearance = AmbrelTheme::current();
        // Lives in a block of its own, so it is destroyed while the variable still points to the
        // temporary folder; restoring the variable first would let its teardown see the user's
        // data folder.
        AmbrelApplication shell({{QStringLiteral("ambrel")}, std::make_shared<MemorySettings>(), false, {}});
        AmbrelTheme::apply(appearance);
        // Views take their colours when built.
        shell.mainWindow()->rebuild();
        // An empty handler: the caller still has pictures to take after this shell is done.
        shell.setQuitHandler([] {});
        shell.openWindow(QStringLiteral("ambrel"));
        // The offscreen screen is smaller than the window: picture it at the size it opens on a desktop.
        shell.mainWindow()->resize(AmbrelMainWindow::defaultSize);
        QWidget* main = shell.mainWindow();
        // Null when no alert is open; the two alert pictures are then left out, and the main
        // window is still rendered.
        QMessageBox* box = shell.errorAlert()->box();
        if (box) {
            written += save(box, path(QStringLiteral("memory-alert")));
            // A copy of the window's pixels to paint on; the window itself is not changed.
            QPixmap canvas = main->grab();
            const QPixmap alert = box->grab();
            QPainter painter(&canvas);
            // Black at an alpha of 40 out of 255, about 16 percent, dims the window behind the
            // alert.
            painter.fillRect(canvas.rect(), QColor(0, 0, 0, 40));
            // Centred across, with its top a quarter of the way down: on a canvas of 1180×760 an
            // alert 500 wide lands at x = 340, y = 190.
            painter.drawPixmap((canvas.width() - alert.width()) / 2, canvas.height() / 4, alert);
            // Painting has to end before the pixmap is saved.
            painter.end();
            written += canvas.save(path(QStringLiteral("memory-alert-over-main")));
            // Closing also clears the store's message, through ErrorAlert's handler. The box
            // deletes itself on close, so the pointer must not be used after this.
            box->close();
        }
        written += save(main, path(QStringLiteral("main-memory-mode")));
    }
    // A null value means the variable was not set at all, as opposed to set to an empty text, so
    // it is removed again rather than left empty.
    if (previous.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previous);
    return written;
}

// A live run whose data file another program replaced with one that does
// not read: the notice that it was kept aside, in the main window and the
// compact window.
int renderDataFolderNotice(const std::function<QString(const QString&)>& path) {
    // Unlike the memory-mode run, this one starts on an empty folder, so the shell comes up
    // normally and meets the unreadable file only while running. If nothing appears, the waits add
    // up to about 15.5 seconds (5 + 0.5 + 10) and no picture is written.
    QTemporaryDir home;
    if (!home.isValid())
        return 0;
    const QString data = home.filePath(QStringLiteral(".local/share"));
    QDir().mkpath(data + QStringLiteral("/Ambrel"));
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    int written = 0;
    {
        const AmbrelAppearance appearance = AmbrelTheme::current();
        AmbrelApplication shell({{QStringLiteral("ambrel")}, std::make_shared<MemorySettings>(), false, {}});
        AmbrelTheme::apply(appearance);
        shell.mainWindow()->rebuild();
        shell.setQuitHandler([] {});
        shell.openWindow(QStringLiteral("ambrel"));
        shell.mainWindow()->resize(AmbrelMainWindow::defaultSize);
        // The run's own data file first, then another program's that does not read.
        for (int waited = 0; waited < 5000 && !QFile::exists(data + QStringLiteral("/Ambrel/ambrel-v1.json"));
             waited += 100)
            waitFor(100);
        // Half a second more once the file exists, so that the shell's first writing has time to
        // finish before the file is overwritten.
        waitFor(500);
        QFile damaged(data + QStringLiteral("/Ambrel/ambrel-v1.json"));
        // Opening for writing empties the file in place, or creates it if the wait above ran out.
        if (damaged.open(QIODevice::WriteOnly)) {
            damaged.write("{\"schemaVersion\":4,\"tasks\":[");
            damaged.close();
        }
        // Looks every 100 ms, for ten seconds at most, and ends as soon as the store has a notice
        // text.
        for (int waited = 0; waited < 10000 && !shell.store().dataFolderNotice(); waited += 100)
            waitFor(100);
        if (shell.store().dataFolderNotice()) {
            // The store has its text before the strip need show it: MemoryModeNotice tries a
            // change held back by the pointer again every 50 ms, so this leaves time for a try or
            // two.
            waitFor(100);
            written += save(shell.mainWindow(), path(QStringLiteral("main-data-folder-notice")));
            shell.openWindow(QStringLiteral("compact"));
            waitFor(100);
            written += save(shell.compactWindow(), path(QStringLiteral("compact-data-folder-notice")));
        }
    }
    if (previous.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previous);
    return written;
}

// One capture of the inbox in each status, with texts in the language shown.
QList<AmbrelCapture> demoCaptures() {
    // One moment for all the captures, so that their times and the days read from their texts
    // agree.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The status is simply set by hand: no capture here goes through the store, so nothing would
    // move it along.
    const auto capture = [&](const QString& text, CaptureStatus status) {
        AmbrelCapture c = AmbrelCapture::received(std::nullopt, L(text), TaskSource::macText, now, now);
        c.status = status;
        return c;
    };
    // renderAll picks from this list by position: 2 is the capture with a question, 3 the one with
    // three candidates. Add new captures at the end, or change those indexes too.
    QList<AmbrelCapture> result;
    result.append(capture(QStringLiteral("明早给设计师发反馈"), CaptureStatus::received));
    result.append(capture(QStringLiteral("整理下周客户拜访安排"), CaptureStatus::parsing));
    AmbrelCapture asks = capture(QStringLiteral("推进官网改版上线"), CaptureStatus::needsClarification);
    asks.routerMode = QStringLiteral("local_codex");
    asks.clarificationRound = 1;
    // The id "q1" is the key under which renderAll fills in the answer.
    asks.clarificationQuestions = {{QStringLiteral("q1"), L(QStringLiteral("这次改版要在哪天上线？")),
                                    L(QStringLiteral("决定待办的截止时间"))}};
    result.append(asks);
    AmbrelCapture review = capture(QStringLiteral("启动官网改版项目，周五下午前交付首页初稿，等法务回复条款"),
                                   CaptureStatus::needsReview);
    review.routerMode = QStringLiteral("stored");
    review.routerVersion = QStringLiteral("mac-local-rules-1");
    // Gets its id first, because the task below is built with that id to belong to this project.
    CaptureRouteCandidate project(Ids::newId(), CaptureCandidateType::project, L(QStringLiteral("官网改版")),
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.9, QString());
    project.projectFields = CaptureProjectFields(L(QStringLiteral("新官网按时上线")));
    CaptureRouteCandidate task(Ids::newId(), CaptureCandidateType::task, L(QStringLiteral("交付首页初稿")),
                               std::nullopt, std::nullopt, std::nullopt, project.id, 0.9, QString());
    // The time as the rules read it from the text, so the row shows its day.
    task.taskFields = CaptureTaskFields(
        TaskDomain::work, TaskPriority::high,
        CaptureTimeReading::read(review.rawText, now, ZonedCalendar::shanghai().zone()).schedule);
    CaptureRouteCandidate waiting(Ids::newId(), CaptureCandidateType::waiting, L(QStringLiteral("法务回复条款")),
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.8, QString());
    waiting.waitingFields = CaptureWaitingFields(L(QStringLiteral("法务")), std::nullopt);
    // The order counts here as well: renderAll takes candidate 0 as the project and candidate 1 as
    // the task to edit.
    review.routeCandidates = {project, task, waiting};
    result.append(review);
    result.append(capture(QStringLiteral("记录失败时的样子"), CaptureStatus::failed));
    // A todo as the on-device rules read it: its row shows the day and time it would be filed with.
    AmbrelCapture timed = capture(QStringLiteral("周三下午两点前把首页设计稿发给李经理"), CaptureStatus::needsReview);
    timed.routerMode = QStringLiteral("local_rules");
    // Read by the real rules from the text, with `now` in the context, rather than written by
    // hand, so the row shows what the rules make of it.
    timed.routeCandidates = LocalRuleCaptureProvider()
                                .provideCandidates(timed, CaptureCandidateProviderContext({}, {}, now), {}, 0, {})
                                .candidateList();
    result.append(timed);
    return result;
}

} // namespace

// The shell is left changed: its windows stay open, the section is ambrel, the selection is
// cleared, and a capture may have been added.
int ScreenshotRenderer::renderAll(AmbrelApplication& shell, const QString& folder, const QString& prefix) {
    QDir().mkpath(folder);
    // With the prefix "en", for example, "main" becomes "en-main.png" in the folder; the suffix
    // also tells Qt which image format to write.
    const auto path = [&](const QString& name) { return QDir(folder).filePath(prefix + '-' + name + ".png"); };
    int written = 0;
    AmbrelStore& store = shell.store();

    shell.openWindow(QStringLiteral("ambrel"));
    // Pictures show the window at its default size, whatever screen renders them.
    shell.mainWindow()->resize(AmbrelMainWindow::defaultSize);
    written += save(shell.mainWindow(), path(QStringLiteral("main")));
    for (const AmbrelSection section : AmbrelSection::allCases()) {
        // The inbox gets its own picture further down, and ambrel is the section behind the search
        // pictures.
        if (section == AmbrelSection::ambrel || section == AmbrelSection::inbox)
            continue;
        store.setSelectedSection(section);
        written += save(shell.mainWindow(), path(QStringLiteral("main-") + section.rawValue()));
    }
    store.setSelectedSection(AmbrelSection::ambrel);
    // The first two characters of a real title, so that the search has something to find. Without
    // projects the search text is left as it was, and the picture is still taken.
    if (!store.projects().isEmpty())
        store.setSearchText(store.projects().first().title.left(2));
    written += save(shell.mainWindow(), path(QStringLiteral("main-search")));
    store.setSearchText(QStringLiteral("zzzz"));
    written += save(shell.mainWindow(), path(QStringLiteral("main-search-empty")));
    // Cleared at once, since every later view reads the same store.
    store.setSearchText(QString());

    store.setSelectedSection(AmbrelSection::inbox);
    written += save(shell.mainWindow(), path(QStringLiteral("main-inbox")));
    store.setSelectedSection(AmbrelSection::ambrel);

    {
        // Every status of a capture in one column.
        QWidget panel;
        panel.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(20, 12, 20, 12);
        // Has to live to the end of this block: `review` below is a reference into it.
        const QList<AmbrelCapture> captures = demoCaptures();
        for (const AmbrelCapture& capture : captures)
            layout->addWidget(new CaptureReviewRow(store, capture, CaptureReviewRowState::initial(capture), &panel));
        panel.resize(720, panel.sizeHint().height());
        written += save(&panel, path(QStringLiteral("inbox-statuses")));
        panel.hide();

        const AmbrelCapture& review = captures.at(3);
        CaptureCandidateDraft draft(review.routeCandidates.at(1));
        // The editor works on the draft through a pointer, so the draft is declared first and
        // outlives it; the same goes for `answers` and the clarification sheet.
        CaptureCandidateEditorSheet editor(&draft, {CaptureProjectOption(review.routeCandidates.at(0).id,
                                                                         review.routeCandidates.at(0).title, true)});
        written += save(&editor, path(QStringLiteral("capture-editor")));
        editor.dismiss();
        QMap<QString, QString> answers{{QStringLiteral("q1"), L(QStringLiteral("下周五"))}};
        CaptureClarificationSheet clarification(captures.at(2).clarificationQuestions, &answers, 1);
        written += save(&clarification, path(QStringLiteral("capture-clarification")));
        clarification.dismiss();
    }

    shell.openWindow(QStringLiteral("compact"));
    written += save(shell.compactWindow(), path(QStringLiteral("compact")));
    // A second picture at 80 percent; the window is then set to 30, so it does not stay that
    // transparent for the rest of the run.
    shell.compactWindow()->setTransparencyPercent(80);
    written += save(shell.compactWindow(), path(QStringLiteral("compact-notice")));
    shell.compactWindow()->setTransparencyPercent(30);

    shell.showSettings();
    written += save(shell.settingsWindow(), path(QStringLiteral("settings")));
    written += renderSettingsDetails(shell, path);

    // The temporary gallery lives until the whole statement ends, so it is still there while
    // save() grabs it.
    written += save(componentGallery(store).get(), path(QStringLiteral("components")));

    // The editors, opened on demo records the way their controls open them.
    if (!store.projects().isEmpty()) {
        ProjectManagementControls controls(store, store.projects().first().id);
        // click() also works on a button that is not shown, so the controls themselves never have
        // to appear. The sheet is checked for null, and its picture left out if none opened.
        controls.editButton()->click();
        if (ProjectEditSheet* sheet = controls.editSheet())
            written += save(sheet, path(QStringLiteral("project-editor")));
    }
    if (!store.tasks().isEmpty()) {
        // Prefer a task with an exact time, so the conditional rows show.
        QUuid taskID = store.tasks().first().id;
        for (const AmbrelTask& task : store.tasks())
            if (task.schedule.precision == TimePrecision::exact) {
                taskID = task.id;
                // The first task with an exact time wins; if there is none, the first task of the
                // store stays chosen.
                break;
            }
        TaskEditButton button(store, taskID);
        button.click();
        if (TaskEditSheet* sheet = button.sheet())
            written += save(sheet, path(QStringLiteral("task-editor")));
    }

    MenuBarAmbrelView menu(store);
    // Filled before it is measured: adjustSize() can only take account of the entries already
    // there.
    menu.rebuild();
    menu.adjustSize();
    written += save(&menu, path(QStringLiteral("tray-menu")));
    // The menu lives to the end of the function, so without this it would stay on screen during
    // the remaining pictures.
    menu.hide();

    // The overview page on its own, tall enough to show every section.
    {
        AmbrelHomeView home(store);
        home.resize(980, 1500);
        written += save(&home, path(QStringLiteral("home")));
        // The same view made narrower; the passes in save() let it rearrange itself before the
        // grab.
        home.resize(560, 1900);
        written += save(&home, path(QStringLiteral("home-narrow")));
    }
    // The inspector for each kind of selection, then the advice's evidence.
    {
        AmbrelInspectorView inspector(store);
        inspector.resize(AmbrelInspectorView::idealColumnWidth, 1100);
        // No selection is made for this one: it shows whatever the store has selected at this
        // point. The pictures after it keep the same inspector and change only the store's
        // selection.
        written += save(&inspector, path(QStringLiteral("inspector-project")));
        if (!store.tasks().isEmpty()) {
            store.selectTask(store.tasks().first().id);
            written += save(&inspector, path(QStringLiteral("inspector-task")));
        }
        if (!store.contextRecords().isEmpty()) {
            store.selectContextRecord(store.contextRecords().first().id);
            written += save(&inspector, path(QStringLiteral("inspector-record")));
        }
        if (store.captures().isEmpty()) {
            // A split capture, as the inbox would show it.
            store.setComposerText(AmbrelLocalization::isEnglish()
                                      ? QStringLiteral("Send the contract to legal by Friday, then wait for Zhang's reply")
                                      : QStringLiteral("周五前把合同发给法务，等张律师回复"));
            // Adds a capture to the shared store, which is why it comes after the inbox pictures.
            // Its candidates arrive later, so the loop waits up to 200 × 10 ms, two seconds; after
            // that the capture is shown without them.
            store.submitCapture();
            for (int i = 0; i < 200 && (store.captures().isEmpty() || store.captures().first().routeCandidates.isEmpty()); ++i)
                waitFor(10);
        }
        if (!store.captures().isEmpty()) {
            store.selectCapture(store.captures().first().id);
            written += save(&inspector, path(QStringLiteral("inspector-capture")));
        }
        // A null id, to picture the inspector with a selection that matches no task.
        store.selectTask(QUuid());
        written += save(&inspector, path(QStringLiteral("inspector-missing")));
        // Cleared so that the advice is not shown on top of the missing task.
        store.setSelectedEntity(std::nullopt);
        if (!store.advice().isEmpty()) {
            inspector.presentAdvice(store.advice().first());
            if (QWidget* popover = inspector.advicePopover())
                written += save(popover, path(QStringLiteral("inspector-advice")));
        }
    }

    // Last, because these runs change the environment of the whole process and open shells of
    // their own; by now the pictures of the caller's shell are done.
    written += renderMemoryMode(path);
    written += renderDataFolderNotice(path);
    return written;
}
