#include "views/inspector/AmbrelInspectorView.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelSurface.h"
#include "support/AmbrelTheme.h"
#include "support/ButtonStyle.h"
#include "support/KeyedRowList.h"
#include "support/PlainText.h"
#include "views/components/AmbrelSectionHeader.h"
#include "views/components/ComponentStyle.h"
#include "views/components/EmptyAmbrelSection.h"
#include "views/components/HealthBadge.h"
#include "views/components/LineClampedLabel.h"
#include "views/components/RecurrenceBadge.h"
#include "views/components/SystemColor.h"
#include "views/editors/ProjectCreateButton.h"
#include "views/editors/ProjectEditSheet.h"
#include "views/editors/ProjectManagementControls.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"
#include "views/home/HomePresenter.h"
#include "views/inspector/SymbolLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using AmbrelTheme::TextStyle;
using namespace InspectorPresenter;

namespace {

QColor secondary() { return AmbrelTheme::color(AmbrelTheme::Color::secondaryText); }

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent, bool wraps = true) {
    QLabel* label = PlainText::label(text, parent);
    label->setFont(font);
    label->setWordWrap(wraps);
    return label;
}

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent) {
    QLabel* label = textLabel(text, font, parent);
    ComponentStyle::setTextColor(label, secondary());
    return label;
}

// Record texts may be copied out of the inspector.
void makeSelectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
}

void setSelectableText(QLabel* label, const QString& text) {
    if (label->text() == text)
        return; // keeps a selection the user made
    PlainText::setText(label, text);
    makeSelectable(label);
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    ComponentStyle::setTextColor(line, AmbrelTheme::color(AmbrelTheme::Color::separator));
    return line;
}

SymbolLabel* fieldLabel(const QString& symbol, const QString& title, QWidget* parent) {
    return new SymbolLabel(symbol, title, ComponentStyle::font(TextStyle::caption, QFont::Medium), secondary(), parent);
}

QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The column is narrow: an empty state's title wraps instead of widening it.
QWidget* wrapped(QWidget* emptyState) {
    for (QLabel* label : emptyState->findChildren<QLabel*>())
        label->setWordWrap(true);
    return emptyState;
}

// Replaces the widget a slot holds.
void fillSlot(QWidget* slot, QWidget* content) {
    QLayout* layout = slot->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    if (content) {
        content->setParent(slot);
        layout->addWidget(content);
        content->show();
    }
    slot->setVisible(content != nullptr);
}

QWidget* makeSlot(QWidget* parent) {
    auto* slot = new QWidget(parent);
    auto* layout = new QHBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignLeft);
    slot->hide();
    return slot;
}

TaskEditButton* taskEditButton(AmbrelStore& store, const QUuid& taskID) {
    // The button reads the task afresh from the store and saves through it.
    return new TaskEditButton(store, taskID, TaskEditButton::LabelStyle::text);
}

} // namespace

namespace InspectorParts {

// A caption over a selectable value.
class SelectableDetail final : public QWidget {
public:
    explicit SelectableDetail(QWidget* parent) : QWidget(parent) {
        auto* layout = column(this, 3);
        m_caption = secondaryLabel(QString(), ComponentStyle::font(TextStyle::caption, QFont::Medium), this);
        m_value = textLabel(QString(), AmbrelTheme::font(TextStyle::callout), this);
        makeSelectable(m_value);
        layout->addWidget(m_caption);
        layout->addWidget(m_value);
    }
    void setDetail(const Detail& detail) {
        PlainText::setText(m_caption, detail.caption);
        setSelectableText(m_value, detail.value);
    }

private:
    QLabel* m_caption;
    QLabel* m_value;
};

// Detail rows reused by position, so a refresh with the same rows keeps them.
class DetailColumn final : public QWidget {
public:
    DetailColumn(int spacing, QWidget* parent) : QWidget(parent), m_layout(column(this, spacing)) {}
    void setDetails(const QList<Detail>& details) {
        while (m_rows.size() > details.size())
            delete m_rows.takeLast();
        while (m_rows.size() < details.size()) {
            auto* row = new SelectableDetail(this);
            m_layout->addWidget(row);
            m_rows.append(row);
        }
        for (int i = 0; i < details.size(); ++i)
            m_rows.at(i)->setDetail(details.at(i));
    }

private:
    QVBoxLayout* m_layout;
    QList<SelectableDetail*> m_rows;
};

// One task line of the project summary: a completion symbol, the title, the repeat badge.
class ProjectTaskRow final : public QWidget {
public:
    explicit ProjectTaskRow(QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(7);
        m_symbol = new QLabel(this);
        layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
        m_title = new LineClampedLabel(2, this);
        m_title->setFont(AmbrelTheme::font(TextStyle::callout));
        layout->addWidget(m_title, 1, Qt::AlignVCenter);
        m_badge = new RecurrenceBadge(AmbrelTask(), this);
        layout->addWidget(m_badge, 0, Qt::AlignVCenter);
    }
    void setTask(const AmbrelTask& task) {
        const bool done = task.status == TaskStatus::completed;
        const int size = QFontMetrics(m_title->font()).height();
        m_symbol->setPixmap(AmbrelIcons::pixmap(done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                                done ? SystemColors::color(SystemColor::green) : secondary(), size,
                                                devicePixelRatioF()));
        m_symbol->setAccessibleName(done ? L(QStringLiteral("已完成")) : QString());
        QFont font = m_title->font();
        font.setStrikeOut(done);
        m_title->setFont(font);
        m_title->setText(task.title);
        m_badge->setTask(task);
    }

private:
    QLabel* m_symbol;
    LineClampedLabel* m_title;
    RecurrenceBadge* m_badge;
};

class ProjectSummary final : public QWidget {
public:
    ProjectSummary(AmbrelStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
        auto* layout = column(this, 10);
        layout->addWidget(fieldLabel(QStringLiteral("folder.fill"), L(QStringLiteral("当前选中")), this));
        m_title = textLabel(QString(), AmbrelTheme::font(TextStyle::headline), this);
        layout->addWidget(m_title);
        layout->addWidget(fieldLabel(QStringLiteral("flag.fill"), L(QStringLiteral("项目目标")), this));
        m_outcome = textLabel(QString(), AmbrelTheme::font(TextStyle::callout), this);
        layout->addWidget(m_outcome);
        layout->addWidget(fieldLabel(QStringLiteral("gauge.with.dots.needle.33percent"), L(QStringLiteral("项目状态")), this));
        m_health = new HealthBadge(ProjectHealth::unknown, ProjectStatus::planned, this);
        layout->addWidget(m_health, 0, Qt::AlignLeft);
        layout->addWidget(secondaryLabel(
            L(QStringLiteral("推进情况由你在“编辑项目”中手动设置；项目状态设为“已卡住”或“等待回复”后，会进入总览的跟进区。")),
            AmbrelTheme::font(TextStyle::caption), this));
        m_controls = makeSlot(this);
        layout->addWidget(m_controls);
        layout->addWidget(divider(this));
        m_tasksHeader = new AmbrelSectionHeader(L(QStringLiteral("项目待办")), 0, std::nullopt, {}, this);
        layout->addWidget(m_tasksHeader);
        m_noTasks = secondaryLabel(L(QStringLiteral("这个项目还没有待办。可以在编辑待办时选择所属项目。")),
                                   AmbrelTheme::font(TextStyle::caption), this);
        layout->addWidget(m_noTasks);
        m_tasks = new KeyedRowList([this](const QString&) { return new ProjectTaskRow(this); },
                                   [this](QWidget* row, const QString& key, int) {
                                       static_cast<ProjectTaskRow*>(row)->setTask(m_taskByKey.value(key));
                                   },
                                   this);
        m_tasks->setSpacing(10);
        layout->addWidget(m_tasks);
        layout->addWidget(divider(this));
        layout->addWidget(fieldLabel(QStringLiteral("arrow.right.circle"), L(QStringLiteral("下一步")), this));
        m_nextStep = textLabel(QString(), ComponentStyle::font(TextStyle::callout, QFont::Medium), this);
        layout->addWidget(m_nextStep);
        m_nextStepEdit = makeSlot(this);
        layout->addWidget(m_nextStepEdit);
        layout->addWidget(fieldLabel(QStringLiteral("clock.arrow.circlepath"), L(QStringLiteral("最近进展")), this));
        m_latest = textLabel(QString(), AmbrelTheme::font(TextStyle::callout), this);
        layout->addWidget(m_latest);
    }

    void showProject(const AmbrelProject& project) {
        const auto presentation = InspectorPresenter::presentation(m_store.projectPresentations(), project.id);
        setSelectableText(m_title, project.title);
        setSelectableText(m_outcome, project.outcome);
        m_health->set(project.health, project.status);
        if (m_controlsProject != project.id) {
            // The controls read the project afresh for every action; they are
            // rebuilt only for another project, so an open form survives.
            m_controlsProject = project.id;
            fillSlot(m_controls, new ProjectManagementControls(m_store, project.id,
                                                               ProjectManagementControls::LabelStyle::text));
        }
        const QList<AmbrelTask> tasks = projectTasks(m_store.tasks(), project.id);
        m_tasksHeader->setCount(tasks.size());
        m_noTasks->setVisible(tasks.isEmpty());
        m_taskByKey.clear();
        QStringList keys;
        for (const AmbrelTask& task : tasks) {
            const QString key = task.id.toString(QUuid::WithoutBraces);
            m_taskByKey.insert(key, task);
            keys.append(key);
        }
        m_tasks->setKeys(keys);
        m_tasks->setVisible(!tasks.isEmpty());
        PlainText::setText(m_nextStep, nextStepText(presentation));
        const std::optional<AmbrelTask> next = presentation ? presentation->nextAction : std::nullopt;
        const std::optional<QUuid> nextID = next ? std::optional<QUuid>(next->id) : std::nullopt;
        if (nextID != m_nextStepTask) {
            m_nextStepTask = nextID;
            fillSlot(m_nextStepEdit, nextID ? taskEditButton(m_store, *nextID) : nullptr);
        }
        PlainText::setText(m_latest, latestUpdateText(presentation));
    }

private:
    AmbrelStore& m_store;
    QLabel* m_title;
    QLabel* m_outcome;
    HealthBadge* m_health;
    QWidget* m_controls;
    std::optional<QUuid> m_controlsProject;
    AmbrelSectionHeader* m_tasksHeader;
    QLabel* m_noTasks;
    KeyedRowList* m_tasks;
    QHash<QString, AmbrelTask> m_taskByKey;
    QLabel* m_nextStep;
    QWidget* m_nextStepEdit;
    std::optional<QUuid> m_nextStepTask;
    QLabel* m_latest;
};

class NoProjectSummary final : public QWidget {
public:
    NoProjectSummary(AmbrelStore& store, QWidget* parent) : QWidget(parent) {
        auto* layout = column(this, 10);
        layout->addWidget(wrapped(new EmptyAmbrelSection(L(QStringLiteral("尚未选择项目")),
                                                         L(QStringLiteral("选择一个项目后，这里会显示结果、进展和下一步。")),
                                                         QStringLiteral("folder"), this)));
        layout->addWidget(new ProjectCreateButton(store, ProjectCreateButton::LabelStyle::text, this), 0, Qt::AlignLeft);
    }
};

class TaskSummary final : public QWidget {
public:
    TaskSummary(AmbrelStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
        auto* layout = column(this, 12);
        m_details = new DetailColumn(12, this);
        layout->addWidget(m_details);
        m_edit = makeSlot(this);
        layout->addWidget(m_edit);
    }
    void showTask(const AmbrelTask& task) {
        m_details->setDetails(taskDetails(task));
        // Rebuilt only for another task, so a form open on this one survives a refresh.
        const std::optional<QUuid> editable = showsTaskEditButton(task) ? std::optional<QUuid>(task.id) : std::nullopt;
        if (editable != m_editedTask) {
            m_editedTask = editable;
            fillSlot(m_edit, editable ? taskEditButton(m_store, *editable) : nullptr);
        }
    }

private:
    AmbrelStore& m_store;
    DetailColumn* m_details;
    QWidget* m_edit;
    std::optional<QUuid> m_editedTask;
};

class CaptureSummary final : public QWidget {
public:
    explicit CaptureSummary(QWidget* parent) : QWidget(parent) {
        auto* layout = column(this, 12);
        m_details = new DetailColumn(12, this);
        layout->addWidget(m_details);
        m_blocks = new QWidget(this);
        m_blocksLayout = column(m_blocks, 12);
        layout->addWidget(m_blocks);
    }
    void showCapture(const AmbrelCapture& capture) {
        m_details->setDetails(captureDetails(capture));
        const auto blocks = candidateBlocks(capture);
        while (m_candidateRows.size() > blocks.size()) {
            delete m_dividers.takeLast();
            delete m_candidateRows.takeLast();
        }
        while (m_candidateRows.size() < blocks.size()) {
            auto* rows = new DetailColumn(4, m_blocks);
            m_blocksLayout->addWidget(rows);
            m_candidateRows.append(rows);
            QFrame* line = divider(m_blocks);
            m_blocksLayout->addWidget(line);
            m_dividers.append(line);
        }
        for (int i = 0; i < blocks.size(); ++i)
            m_candidateRows.at(i)->setDetails(blocks.at(i));
        m_blocks->setVisible(!blocks.isEmpty());
    }

private:
    DetailColumn* m_details;
    QWidget* m_blocks;
    QVBoxLayout* m_blocksLayout;
    QList<DetailColumn*> m_candidateRows;
    QList<QFrame*> m_dividers;
};

// One stuck or waiting item; rows take no clicks.
class BlockRow final : public QWidget {
public:
    explicit BlockRow(QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        m_icon = new QLabel(this);
        m_icon->setFixedWidth(14);
        layout->addWidget(m_icon, 0, Qt::AlignTop);
        auto* texts = new QWidget(this);
        auto* textLayout = column(texts, 2);
        m_title = new LineClampedLabel(2, texts);
        m_title->setFont(ComponentStyle::font(TextStyle::callout, QFont::Medium));
        m_detail = new LineClampedLabel(2, texts);
        m_detail->setFont(AmbrelTheme::font(TextStyle::caption));
        m_detail->setTextColor(secondary());
        textLayout->addWidget(m_title);
        textLayout->addWidget(m_detail);
        layout->addWidget(texts, 1);
    }
    void setItem(const WaitingPresentation& item) {
        const auto icon = HomePresenter::waitingIcon(item.isBlocked);
        m_icon->setPixmap(AmbrelIcons::pixmap(icon.symbol, icon.isAlert ? SystemColors::color(SystemColor::red) : secondary(),
                                              14, devicePixelRatioF()));
        m_title->setText(item.title);
        m_detail->setText(item.detail);
    }

private:
    QLabel* m_icon;
    LineClampedLabel* m_title;
    LineClampedLabel* m_detail;
};

class BlocksSection final : public QWidget {
public:
    explicit BlocksSection(QWidget* parent) : QWidget(parent) {
        auto* layout = column(this, 9);
        layout->addWidget(divider(this));
        m_header = new AmbrelSectionHeader(L(QStringLiteral("卡住或等待回复")), 0, std::nullopt, {}, this);
        layout->addWidget(m_header);
        m_hint = secondaryLabel(
            L(QStringLiteral("把项目状态设为“已卡住”或“等待回复”，或记录正在等待谁回复，就会出现在这里。")),
            AmbrelTheme::font(TextStyle::caption), this);
        layout->addWidget(m_hint);
        m_rows = new KeyedRowList([this](const QString&) { return new BlockRow(this); },
                                  [this](QWidget* row, const QString&, int index) {
                                      static_cast<BlockRow*>(row)->setItem(m_shown.at(index));
                                  },
                                  this);
        m_rows->setSpacing(9);
        layout->addWidget(m_rows);
    }
    void setItems(const QList<WaitingPresentation>& items) {
        m_header->setCount(items.size());
        m_hint->setVisible(items.isEmpty());
        m_shown = visibleBlocks(items);
        QStringList keys;
        for (const WaitingPresentation& item : m_shown)
            keys.append(item.id.toString(QUuid::WithoutBraces));
        m_rows->setKeys(keys);
        m_rows->setVisible(!m_shown.isEmpty());
    }

private:
    AmbrelSectionHeader* m_header;
    QLabel* m_hint;
    KeyedRowList* m_rows;
    QList<WaitingPresentation> m_shown;
};

class AdviceSection final : public QWidget {
public:
    AdviceSection(std::function<void(const AmbrelAdvice&)> onWhy, QWidget* parent)
        : QWidget(parent), m_onWhy(std::move(onWhy)) {
        auto* layout = column(this, 10);
        layout->addWidget(divider(this));
        layout->addWidget(new SymbolLabel(QStringLiteral("sparkles"), L(QStringLiteral("智能建议")),
                                          AmbrelTheme::font(TextStyle::headline),
                                          AmbrelTheme::color(AmbrelTheme::Color::accentText), this));
        m_none = secondaryLabel(L(QStringLiteral("目前没有新的智能建议。")), AmbrelTheme::font(TextStyle::caption), this);
        layout->addWidget(m_none);

        auto* content = new QWidget;
        auto* cardLayout = column(content, 8);
        cardLayout->setContentsMargins(12, 12, 12, 12);
        m_text = textLabel(QString(), AmbrelTheme::font(TextStyle::callout), content);
        m_reason = secondaryLabel(QString(), AmbrelTheme::font(TextStyle::caption), content);
        m_why = new QPushButton(L(QStringLiteral("为什么这样建议")), content);
        m_why->setFlat(true);
        m_why->setCursor(Qt::PointingHandCursor);
        m_why->setFont(AmbrelTheme::font(TextStyle::callout));
        ButtonStyle::apply(m_why, ButtonStyle::Kind::link);
        m_why->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        connect(m_why, &QPushButton::clicked, this, [this] {
            if (m_shown)
                m_onWhy(*m_shown);
        });
        cardLayout->addWidget(m_text);
        cardLayout->addWidget(m_reason);
        cardLayout->addWidget(m_why, 0, Qt::AlignLeft);
        m_card = new AmbrelSurface(content, this);
        layout->addWidget(m_card);
    }
    void setAdvice(const QList<AmbrelAdvice>& advice) {
        m_none->setVisible(advice.isEmpty());
        m_card->setVisible(!advice.isEmpty());
        if (advice.isEmpty()) {
            m_shown.reset();
            return;
        }
        m_shown = advice.first();
        PlainText::setText(m_text, m_shown->text);
        PlainText::setText(m_reason, m_shown->reason);
    }
    QPushButton* whyButton() const { return m_shown ? m_why : nullptr; }

private:
    std::function<void(const AmbrelAdvice&)> m_onWhy;
    QLabel* m_none;
    AmbrelSurface* m_card;
    QLabel* m_text;
    QLabel* m_reason;
    QPushButton* m_why;
    std::optional<AmbrelAdvice> m_shown;
};

// The popover beside the column; closing it in any way tells the column.
class AdvicePopover final : public QFrame {
public:
    AdvicePopover(const AmbrelAdvice& advice, std::function<void()> onClosed, QWidget* parent)
        : QFrame(parent, Qt::Popup), m_onClosed(std::move(onClosed)) {
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_content = new AdviceEvidenceView(advice, this);
        layout->addWidget(m_content);
    }
    ~AdvicePopover() override { notifyClosed(); }

protected:
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        notifyClosed();
        close();
    }

private:
    void notifyClosed() {
        if (auto done = std::exchange(m_onClosed, {}))
            done();
    }
    std::function<void()> m_onClosed;
    AdviceEvidenceView* m_content;
};

} // namespace InspectorParts

using namespace InspectorParts;

AdviceEvidenceView::AdviceEvidenceView(const AmbrelAdvice& advice, QWidget* parent)
    : QWidget(parent), m_advice(advice) {
    setFixedWidth(320);
    setAccessibleName(L(QStringLiteral("为什么这样建议")));
    auto* layout = column(this, 12);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(textLabel(L(QStringLiteral("为什么这样建议")), AmbrelTheme::font(TextStyle::headline), this));
    layout->addWidget(textLabel(advice.text, AmbrelTheme::font(TextStyle::callout), this));
    layout->addWidget(divider(this));
    for (const AdviceEvidence& evidence : advice.evidence) {
        auto* block = new QWidget(this);
        auto* blockLayout = column(block, 3);
        blockLayout->addWidget(secondaryLabel(evidence.label, ComponentStyle::font(TextStyle::caption, QFont::DemiBold), block));
        blockLayout->addWidget(textLabel(evidence.detail, AmbrelTheme::font(TextStyle::callout), block));
        layout->addWidget(block);
    }
}

AmbrelInspectorView::AmbrelInspectorView(AmbrelStore& store, QWidget* parent) : QWidget(parent), m_store(&store) {
    setMinimumWidth(minimumColumnWidth);
    setMaximumWidth(maximumColumnWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's background shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(20);
    QFont titleFont = ComponentStyle::font(TextStyle::body, QFont::DemiBold);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
    m_title = textLabel(QString(), titleFont, content);
    m_title->setObjectName(QStringLiteral("inspectorTitle"));
    layout->addWidget(m_title);
    m_project = new ProjectSummary(store, content);
    m_noProject = new NoProjectSummary(store, content);
    m_task = new TaskSummary(store, content);
    m_record = new DetailColumn(12, content);
    m_capture = new CaptureSummary(content);
    m_missing = wrapped(new EmptyAmbrelSection(L(QStringLiteral("内容不在当前列表")), L(QStringLiteral("可能已被删除或更新。")),
                                               QStringLiteral("questionmark.circle"), content));
    for (QWidget* summary : {static_cast<QWidget*>(m_project), static_cast<QWidget*>(m_noProject),
                             static_cast<QWidget*>(m_task), static_cast<QWidget*>(m_record),
                             static_cast<QWidget*>(m_capture), m_missing}) {
        summary->hide();
        layout->addWidget(summary);
    }
    m_blocks = new BlocksSection(content);
    layout->addWidget(m_blocks);
    m_advice = new AdviceSection([this](const AmbrelAdvice& advice) { presentAdvice(advice); }, content);
    layout->addWidget(m_advice);
    layout->addStretch(1);
    m_scroll->setWidget(content);

    for (auto signal : {&AmbrelStore::recordsChanged, &AmbrelStore::selectedEntityChanged,
                        &AmbrelStore::selectedProjectIDChanged, &AmbrelStore::adviceChanged})
        connect(&store, signal, this, &AmbrelInspectorView::refresh);
    refresh();
}

AmbrelInspectorView::~AmbrelInspectorView() {
    // The popover is its own window; it goes with the column.
    if (m_popover)
        delete m_popover.data();
}

QSize AmbrelInspectorView::sizeHint() const { return {idealColumnWidth, QWidget::sizeHint().height()}; }

QString AmbrelInspectorView::titleText() const { return m_title->text(); }

bool AmbrelInspectorView::showsMissingSelection() const { return !m_missing->isHidden(); }

bool AmbrelInspectorView::showsBlocks() const { return !m_blocks->isHidden(); }

QPushButton* AmbrelInspectorView::whyButton() const { return m_advice->whyButton(); }

QWidget* AmbrelInspectorView::advicePopover() const { return m_popover; }

void AmbrelInspectorView::refresh() {
    if (!m_store)
        return;
    AmbrelStore& store = *m_store;
    const auto selection = store.selectedEntity();
    PlainText::setText(m_title, inspectorTitle(selection));
    m_shownSummary = summaryKind(selection);

    QWidget* shown = m_missing;
    switch (m_shownSummary) {
    case Summary::project:
        if (const auto project = store.selectedProject()) {
            m_project->showProject(*project);
            shown = m_project;
        } else {
            shown = m_noProject;
        }
        break;
    case Summary::task:
        if (const auto task = store.selectedTask()) {
            m_task->showTask(*task);
            shown = m_task;
        }
        break;
    case Summary::record:
        if (const auto record = store.selectedContextRecord()) {
            m_record->setDetails(recordDetails(*record));
            shown = m_record;
        }
        break;
    case Summary::capture:
        if (const auto capture = store.selectedCapture()) {
            m_capture->showCapture(*capture);
            shown = m_capture;
        }
        break;
    }
    for (QWidget* summary : {static_cast<QWidget*>(m_project), static_cast<QWidget*>(m_noProject),
                             static_cast<QWidget*>(m_task), static_cast<QWidget*>(m_record),
                             static_cast<QWidget*>(m_capture), m_missing})
        summary->setVisible(summary == shown);

    m_blocks->setVisible(InspectorPresenter::showsBlocks(selection));
    if (!m_blocks->isHidden())
        m_blocks->setItems(store.waitingItems());
    m_advice->setAdvice(store.advice());
}

void AmbrelInspectorView::presentAdvice(const AmbrelAdvice& advice) {
    if (m_popover)
        m_popover->close();
    m_presentedAdvice = advice;
    auto* popover = new AdvicePopover(advice, [guard = QPointer<AmbrelInspectorView>(this)] {
        if (guard)
            guard->advicePopoverClosed();
    }, this);
    m_popover = popover;
    popover->adjustSize();
    // Beside the column, on its leading side, level with its top.
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    popover->move(corner.x() - popover->width() - 6, corner.y() + 16);
    popover->show();
}

void AmbrelInspectorView::advicePopoverClosed() {
    m_presentedAdvice.reset();
    m_popover.clear();
}
