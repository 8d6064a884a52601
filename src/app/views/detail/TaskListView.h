#pragma once

#include "views/detail/RowPlaces.h"
#include "views/detail/TaskRowDelegate.h"

#include <QListView>
#include <QUuid>
#include <functional>
#include <utility>

class QTimer;
class TaskListModel;

// The task rows on screen. It places the rows itself instead of by
// QListView's layout, which asks every row its size: a long list is laid
// out by a sum over the heights it knows, and only the rows in view are
// measured before a frame; the others are measured a slice per turn of the
// event loop after it, then laid out once. Presses, hovers and the context
// menu are handed to the owner by row and part.
class TaskListView final : public QListView {
public:
    // What the owner does for the user's input on a row.
    struct Actions {
        std::function<void(int row, TaskRowDelegate::Part part)> press;
        std::function<void(int row, const QPoint& globalPosition)> menu;
        // Return, Enter or Space on the current row.
        std::function<void(int row)> open;
    };

    TaskListView(TaskListModel& rows, TaskRowDelegate& delegate, QWidget* parent = nullptr);
    void setActions(Actions actions) { m_actions = std::move(actions); }

    // The rows changed: those of `changed` tasks are measured again. The
    // rows in view are measured before the next frame; the rest wait for
    // their turn at the minimum height, so a frame costs what the rows in
    // view cost.
    void showRows(const QList<QUuid>& changed);
    // A new layout, and the rows' heights measured afresh from the top.
    void relayout();
    // Every height out of date (another section); followed by showRows().
    void forgetHeights() { m_places.forgetAll(); }

    void doItemsLayout() override;
    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    QSize viewportSizeHint() const override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Keeps the rows' places in step with the model's rows. Connected before
    // the view's own handlers, so the places match the rows whenever the
    // view looks at them.
    void followRows();
    void measureInSlices();
    void measureAfterPaint();
    void measureSlice();
    // Takes the heights measured out of view, keeping the top row where it
    // is on the screen (the rows above it may have changed their heights).
    void relayoutKeepingPlace();
    // A list not shown yet has rows as wide as the width they are measured at.
    int rowWidth() const;
    // Places asked for are the ones the next frame shows: a layout asked for
    // is done first.
    void laidOut() const;
    bool measureRowsInView();
    bool learnKnownHeights();
    std::pair<int, TaskRowDelegate::Part> partAt(const QPoint& point) const;

    TaskListModel& m_rows;
    TaskRowDelegate& m_delegate;
    Actions m_actions;
    RowPlaces m_places;
    std::pair<int, TaskRowDelegate::Part> m_pressed{-1, TaskRowDelegate::Part::none};
    QTimer* m_measureTimer;
    int m_measuredUpTo = 0;
    bool m_measureWanted = false;
    // The current row's place while it is being removed: the row that takes
    // it over becomes current, told once after the removal, not the row
    // above it that Qt moves to on the way.
    int m_currentGoingAt = -1;
    // A current row given as the focus comes in: told with the focus, once.
    bool m_currentOnFocus = false;
};
