#pragma once

#include <QMainWindow>
#include <QPointer>

class AmbrelRootView;
class AmbrelStore;
class CaptureReviewStateCache;
class MemoryModeNotice;
class QMenu;
class QToolBar;

// The main window ("ambrel"): always opaque, 1180×760 by default, never
// smaller than 900×620 (or than a screen that is smaller still). Its content
// is rebuilt when the language changes; its tab order follows its regions.
class AmbrelMainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1180, 760};
    explicit AmbrelMainWindow(AmbrelStore& store, QWidget* parent = nullptr);
    AmbrelRootView* rootView() const { return m_root; }
    // Shown while the run keeps its changes in memory only; null otherwise.
    MemoryModeNotice* memoryModeNotice() const { return m_memoryNotice; }
    // Shown while the data folder does not take saves; null in memory mode.
    MemoryModeNotice* dataFolderNotice() const { return m_folderNotice; }
    void rebuild();
    // The inbox rows' unsaved work, kept across rebuilds and closing.
    CaptureReviewStateCache* captureReviewCache() const { return m_captureReviewCache; }

    // No menu of toolbars: the one toolbar stays, and Qt's menu would hold
    // only its disabled, checked toggle, unnamed to a screen reader.
    QMenu* createPopupMenu() override { return nullptr; }

protected:
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

signals:
    void compactRequested();
    void settingsRequested();

private:
    // Makes `taskID` the todo list's current row again, with the focus when
    // `focus`; nothing when the list does not hold it.
    void keepCurrentTask(const QUuid& taskID, bool focus);

    QPointer<AmbrelStore> m_store;
    AmbrelRootView* m_root = nullptr;
    MemoryModeNotice* m_memoryNotice = nullptr;
    MemoryModeNotice* m_folderNotice = nullptr;
    QToolBar* m_toolbar = nullptr;
    CaptureReviewStateCache* m_captureReviewCache;
};
