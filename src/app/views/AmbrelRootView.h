#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

class AmbrelInspectorView;
class AmbrelStore;
class CaptureReviewStateCache;
class AmbrelSearchResultsView;
class AmbrelSidebarView;
class FocusableSearchField;
class QFrame;
class QSplitter;
class QStackedWidget;
class QToolButton;

// The main window's content: sidebar, the section (or the search results
// while a search is entered) over the composer, and the inspector. It also
// builds the toolbar controls the window places in its title area.
class AmbrelRootView final : public QWidget {
    Q_OBJECT
public:
    // The narrowest the centre column gets while the inspector is beside
    // it; below that the inspector narrows to its minimum, then folds
    // behind its button.
    static constexpr int usableCentreWidth = 420;

    explicit AmbrelRootView(AmbrelStore& store, QWidget* parent = nullptr,
                            CaptureReviewStateCache* captureReviewCache = nullptr);

    // The toolbar's widgets: the search slot, then the window buttons.
    QWidget* searchSlot() const { return m_searchSlot; }
    QToolButton* compactButton() const { return m_compactButton; }
    QToolButton* settingsButton() const { return m_settingsButton; }
    // Shows the folded inspector over the centre column; the window shows it
    // only while the inspector is folded.
    QToolButton* inspectorButton() const { return m_inspectorButton; }
    bool isInspectorFolded() const { return m_inspectorFolded; }
    FocusableSearchField* searchField() const { return m_searchField; }
    QToolButton* unfoldButton() const { return m_unfoldButton; }
    AmbrelSidebarView* sidebar() const { return m_sidebar; }
    AmbrelSearchResultsView* searchResults() const { return m_results; }
    AmbrelInspectorView* inspector() const { return m_inspector; }
    // The centre column: the section or search results over the composer.
    QWidget* detailColumn() const { return m_detailColumn; }
    bool showsSearchResults() const;
    // The window's regions in reading order, for its tab order.
    QList<QWidget*> focusRegions() const;

    bool isSearchCollapsed() const { return m_searchCollapsed; }
    bool searchIsIcon() const;
    int searchFocusRequest() const { return m_focusRequest; }

public slots:
    // The focus-search command: unfold and focus the field.
    void focusSearch();
    // The overview page reports whether it is scrolled down.
    void homeScrollStateChanged(bool scrolledDown);
    // Opens a todo (a reminder's notification) as a search hit opens it:
    // its section, selected, with the focus on its row.
    void openTask(const QUuid& taskID);

signals:
    void compactRequested();
    void settingsRequested();
    void inspectorFoldedChanged(bool folded);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitInspector();
    void setInspectorFolded(bool folded);
    void placeInspectorOverlay();
    void showSectionOrSearch();
    void showSearchChrome();
    void requestFocusLater();
    void focusOpenedLater();

    QPointer<AmbrelStore> m_store;
    CaptureReviewStateCache* m_captureReviewCache;
    AmbrelSidebarView* m_sidebar;
    QWidget* m_detailColumn;
    QStackedWidget* m_detail;
    QWidget* m_section;
    AmbrelSearchResultsView* m_results;
    AmbrelInspectorView* m_inspector;
    QSplitter* m_split;
    QFrame* m_inspectorOverlay;
    QToolButton* m_inspectorButton;
    bool m_inspectorFolded = false;
    QWidget* m_searchSlot;
    QStackedWidget* m_searchStack;
    QToolButton* m_unfoldButton;
    FocusableSearchField* m_searchField;
    QToolButton* m_compactButton;
    QToolButton* m_settingsButton;
    bool m_searchCollapsed = false;
    int m_focusRequest = 0;
};
