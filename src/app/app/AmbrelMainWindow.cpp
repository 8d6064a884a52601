#include "app/AmbrelMainWindow.h"

#include "app/MemoryModeNotice.h"
#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/PositionalFocusOrder.h"
#include "support/WindowBackgroundBridge.h"
#include "views/AmbrelRootView.h"
#include "views/capture/CaptureReviewStateCache.h"
#include "views/detail/TaskList.h"
#include "views/detail/TaskListModel.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

AmbrelMainWindow::AmbrelMainWindow(AmbrelStore& store, QWidget* parent)
    : QMainWindow(parent), m_store(&store), m_captureReviewCache(new CaptureReviewStateCache(&store, this)) {
    setObjectName(QStringLiteral("ambrel"));
    setMinimumSize(900, 620);
    resize(defaultSize);
    setUnifiedTitleAndToolBarOnMac(true);
    rebuild();
}

void AmbrelMainWindow::rebuild() {
    if (!m_store)
        return;
    setWindowTitle(L(QStringLiteral("Ambrel")));
    // The todo list's current row, and whether the window's focus was on
    // it, outlive the views made again in the new language: the user comes
    // back to the row they left, not the list's first.
    std::optional<QUuid> currentTask;
    bool listHadFocus = false;
    if (const TaskList* list = m_root ? m_root->findChild<TaskList*>() : nullptr) {
        const QModelIndex current = list->listView()->currentIndex();
        if (current.isValid() && current.row() < list->model()->rowCount())
            currentTask = list->model()->task(current.row()).id;
        listHadFocus = focusWidget() == list->listView();
    }
    if (m_toolbar) {
        removeToolBar(m_toolbar);
        m_toolbar->deleteLater();
    }
    QWidget* old = takeCentralWidget();
    if (old) {
        old->hide();
        old->deleteLater();
    }
    m_root = new AmbrelRootView(*m_store, this, m_captureReviewCache);
    m_memoryNotice = nullptr;
    m_folderNotice = nullptr;
    // A strip above everything else: for the whole run in memory mode (the
    // alert can be dismissed, this cannot), and while the data folder does
    // not take saves.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_store->runsInMemory()) {
        m_memoryNotice = new MemoryModeNotice(central);
        // A user who suddenly sees no todos learns they are not gone.
        if (const std::optional<QString> holder = m_store->memoryModeHolderLine())
            m_memoryNotice->setText(*holder);
        connect(m_memoryNotice, &MemoryModeNotice::detailsRequested, this, [this] {
            if (m_store)
                m_store->setErrorMessage(m_store->memoryModeExplanation());
        });
        layout->addWidget(m_memoryNotice);
    } else {
        m_folderNotice = MemoryModeNotice::forDataFolder(*m_store, central);
        layout->addWidget(m_folderNotice);
    }
    layout->addWidget(m_root, 1);
    setCentralWidget(central);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->toggleViewAction()->setEnabled(false);
    auto* leading = new QWidget(m_toolbar);
    leading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* trailing = new QWidget(m_toolbar);
    trailing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(leading);
    m_toolbar->addWidget(m_root->searchSlot());
    m_toolbar->addWidget(trailing);
    // A widget in a tool bar shows and hides through its action.
    QAction* inspector = m_toolbar->addWidget(m_root->inspectorButton());
    inspector->setVisible(m_root->isInspectorFolded());
    connect(m_root, &AmbrelRootView::inspectorFoldedChanged, inspector, &QAction::setVisible);
    m_toolbar->addWidget(m_root->compactButton());
    m_toolbar->addWidget(m_root->settingsButton());
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    connect(m_root, &AmbrelRootView::compactRequested, this, &AmbrelMainWindow::compactRequested);
    connect(m_root, &AmbrelRootView::settingsRequested, this, &AmbrelMainWindow::settingsRequested);
    if (currentTask)
        keepCurrentTask(*currentTask, listHadFocus);
}

void AmbrelMainWindow::keepCurrentTask(const QUuid& taskID, bool focus) {
    TaskList* list = m_root ? m_root->findChild<TaskList*>() : nullptr;
    if (!list)
        return;
    const int row = list->model()->rowOf(taskID);
    if (row < 0)
        return;
    if (focus) {
        list->focusTask(taskID);
        return;
    }
    const QModelIndex index = list->model()->index(row, 0);
    list->listView()->setCurrentIndex(index);
    list->listView()->scrollTo(index);
}

void AmbrelMainWindow::showEvent(QShowEvent* event) {
    // Mapped right after this: the window's own colour until it paints.
    WindowBackgroundBridge::fillBeforeFirstPaint(this, palette().color(QPalette::Window));
    QMainWindow::showEvent(event);
}

bool AmbrelMainWindow::focusNextPrevChild(bool next) {
    QList<QWidget*> regions{m_toolbar};
    // The notice sits under the toolbar: read before the page it is about.
    for (QWidget* notice : {static_cast<QWidget*>(m_memoryNotice), static_cast<QWidget*>(m_folderNotice)})
        if (notice)
            regions.append(notice);
    if (m_root)
        regions += m_root->focusRegions();
    return PositionalFocusOrder::move(this, regions, next) || QMainWindow::focusNextPrevChild(next);
}
