#pragma once

#include "models/AmbrelAdvice.h"
#include "views/inspector/InspectorPresenter.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class AmbrelStore;
class CoalescedRefresh;
class AdviceEvidenceView;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace InspectorParts {
class ProjectSummary;
class NoProjectSummary;
class TaskSummary;
class DetailColumn;
class CaptureSummary;
class BlocksSection;
class AdviceSection;
class AdvicePopover;
} // namespace InspectorParts

// The main window's right column: a heading and a summary of the store's
// selection, the stuck-or-waiting block under the project summary, and the
// advice with its evidence popover. A store change updates the parts in
// place, so the scroll position, open editor sheets and the popover survive.
class AmbrelInspectorView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 252;
    static constexpr int idealColumnWidth = 286;
    static constexpr int maximumColumnWidth = 340;

    explicit AmbrelInspectorView(AmbrelStore& store, QWidget* parent = nullptr);
    ~AmbrelInspectorView() override;

    QSize sizeHint() const override;

    QString titleText() const;
    // The summary in view, and whether the selection is gone.
    InspectorPresenter::Summary shownSummary() const { return m_shownSummary; }
    bool showsMissingSelection() const;
    bool showsBlocks() const;
    QScrollArea* scrollArea() const { return m_scroll; }

    const std::optional<AmbrelAdvice>& presentedAdvice() const { return m_presentedAdvice; }
    // The advice card's why-button; null without advice.
    QPushButton* whyButton() const;
    // The open evidence popover, or null.
    QWidget* advicePopover() const;

public slots:
    void refresh();
    // Opens the evidence of `advice` beside the column.
    void presentAdvice(const AmbrelAdvice& advice);

private:
    void advicePopoverClosed();

    QPointer<AmbrelStore> m_store;
    QScrollArea* m_scroll;
    QLabel* m_title;
    InspectorParts::ProjectSummary* m_project;
    InspectorParts::NoProjectSummary* m_noProject;
    InspectorParts::TaskSummary* m_task;
    InspectorParts::DetailColumn* m_record;
    InspectorParts::CaptureSummary* m_capture;
    QWidget* m_missing;
    InspectorParts::BlocksSection* m_blocks;
    InspectorParts::AdviceSection* m_advice;
    QPointer<InspectorParts::AdvicePopover> m_popover;
    InspectorPresenter::Summary m_shownSummary = InspectorPresenter::Summary::project;
    CoalescedRefresh* m_refresh = nullptr;
    std::optional<AmbrelAdvice> m_presentedAdvice;
};

// The evidence popover's content: the advice text, then each labelled line
// of evidence. Holds its advice fixed.
class AdviceEvidenceView final : public QWidget {
    Q_OBJECT
public:
    explicit AdviceEvidenceView(const AmbrelAdvice& advice, QWidget* parent = nullptr);
    const AmbrelAdvice& advice() const { return m_advice; }

private:
    AmbrelAdvice m_advice;
};
