#pragma once

#include "models/ProjectPresentation.h"
#include "views/detail/DetailPresenters.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class AmbrelStore;
class EmptyStateView;
class LazyRowColumn;
class QLabel;
class QScrollArea;
class QStackedLayout;

// The projects section: a create button, then the projects in progress and
// the archived ones, each row with its outcome, next step, health badge and
// management controls. The highlighted row is the store's selected project.
class ProjectList final : public QWidget {
    Q_OBJECT
public:
    explicit ProjectList(AmbrelStore& store, QWidget* parent = nullptr);

    void refresh();
    bool showsEmptyState() const;
    LazyRowColumn* inProgressRows() const { return m_inProgress; }
    LazyRowColumn* archivedRows() const { return m_archived; }
    QLabel* inProgressHeader() const { return m_inProgressHeader; }
    QLabel* archivedHeader() const { return m_archivedHeader; }
    ProjectSelectionBinding& selection() { return m_selection; }
    // Focuses the project's row, scrolled into view; false when not listed.
    bool focusProject(const QUuid& projectID);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeRow(const QString& key);
    void updateRow(QWidget* row, const QString& key);
    void showSelection();
    // The key of the row Tab enters the list on (the row last on, else the
    // first), and that row (or the one standing in for it) made the list's
    // one tab stop.
    QString tabKey() const;
    void placeTabStop();
    // Moves the focus (and the selection) from the row of `from` as `key`
    // (arrows, Home, End, Page Up/Down) asks; false for other keys.
    bool moveFocus(const QString& from, int key);
    void focusRow(int index);

    QPointer<AmbrelStore> m_store;
    ProjectSelectionBinding m_selection;
    QStackedLayout* m_stack;
    EmptyStateView* m_empty;
    QScrollArea* m_scroll;
    QLabel* m_inProgressHeader;
    QLabel* m_archivedHeader;
    LazyRowColumn* m_inProgress;
    LazyRowColumn* m_archived;
    QHash<QString, ProjectPresentation> m_presentations;
    QStringList m_order;
    // The row last on, where Tab enters the list.
    QString m_tabKey;
    bool m_revealSelection = false;
};
