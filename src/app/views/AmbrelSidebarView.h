#pragma once

#include "models/AmbrelSection.h"

#include <QListWidget>
#include <QPointer>

class AmbrelStore;

// The main window's first column: the sections in titled groups, each with
// the number of items it holds, bound to the store's selected section.
class AmbrelSidebarView final : public QListWidget {
    Q_OBJECT
public:
    explicit AmbrelSidebarView(AmbrelStore& store, QWidget* parent = nullptr);

    // Re-reads titles and counts into the existing rows.
    void refresh();
    QListWidgetItem* itemFor(AmbrelSection section) const;
    static constexpr int sectionRole = Qt::UserRole + 1;
    static constexpr int countRole = Qt::UserRole + 2;

private:
    void showSelection();
    void selectionWritten(QListWidgetItem* item);

    QPointer<AmbrelStore> m_store;
    bool m_showingSelection = false;
};
