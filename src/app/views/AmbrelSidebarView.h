#pragma once

#include "models/AmbrelSection.h"

#include <QListWidget>
#include <QPointer>
#include <optional>

class QTimer;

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

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showSelection();
    void selectionWritten(QListWidgetItem* item);

    void applyChoice();

    // How long a chosen section waits for the screen reader's questions.
    static constexpr int heardFirstMilliseconds = 150;

    QPointer<AmbrelStore> m_store;
    bool m_showingSelection = false;
    QTimer* m_choice;
    std::optional<AmbrelSection> m_chosen;
    bool m_endsSearch = false;
};
