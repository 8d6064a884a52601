#pragma once

#include "capture/AmbrelCapture.h"
#include "domain/AmbrelProject.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>

class AmbrelStore;
class CaptureReviewRow;
class CaptureReviewStateCache;
class EmptyStateView;
class KeyedRowList;
class QScrollArea;
class QStackedWidget;

// The inbox: one row per capture that still needs the user, newest first,
// each keyed by identifier, remote version and status, and the confirmation
// before a capture is deleted from this computer.
class CaptureReviewList final : public QWidget {
    Q_OBJECT
public:
    // Without a cache the list keeps its rows' states for its own lifetime only.
    explicit CaptureReviewList(AmbrelStore& store, CaptureReviewStateCache* cache = nullptr,
                               QWidget* parent = nullptr);
    ~CaptureReviewList() override;

    void refresh();
    bool showsEmptyState() const;
    EmptyStateView* emptyState() const { return m_empty; }
    KeyedRowList* rows() const { return m_rows; }
    CaptureReviewRow* rowFor(const QUuid& captureID) const;
    // Puts the focus on the first (newest) row's first control, or on the
    // empty state when there is none.
    // The inbox chosen from elsewhere (the overview's count or line): once
    // its page shows, a turn later, the first capture in `window` takes the focus.
    static void focusFirstRowLater(QWidget* window);
    void focusFirstRow();

    const std::optional<AmbrelCapture>& pendingDeletion() const { return m_pendingDeletion; }
    // Open while a deletion waits for the user's answer.
    QMessageBox* deletionDialog() const { return m_dialog; }

private:
    void requestDeletion(const AmbrelCapture& capture);
    void closeDialog();
    // The row at `index` (the last when fewer) takes the focus, or the empty state.
    void focusRowAt(int index);
    // The key of the row under the pointer and its top in the viewport.
    std::optional<std::pair<QString, int>> rowUnderPointer() const;
    // Scrolls so the row of `key` is back at `top` in the viewport.
    void keepInPlace(const QString& key, int top);
    // Scrolls the row of a capture that just arrived into view, turn after
    // turn until it is there (rows take their places over a few turns).
    void reveal(const QUuid& captureID, int turn = 0);
    static bool namesAProject(const CaptureReviewRow& row);

    QPointer<AmbrelStore> m_store;
    CaptureReviewStateCache* m_cache;
    QStackedWidget* m_stack;
    QScrollArea* m_scroll;
    EmptyStateView* m_empty;
    KeyedRowList* m_rows;
    QHash<QString, AmbrelCapture> m_byKey;
    QList<AmbrelProject> m_projects;
    bool m_projectsChanged = false;
    std::optional<AmbrelCapture> m_pendingDeletion;
    QPointer<QMessageBox> m_dialog;
};
