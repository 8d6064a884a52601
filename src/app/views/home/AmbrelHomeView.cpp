#include "views/home/AmbrelHomeView.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelSurface.h"
#include "support/AmbrelTheme.h"
#include "support/ButtonStyle.h"
#include "support/KeyedRowList.h"
#include "support/PlainText.h"
#include "views/components/AmbrelDayFormat.h"
#include "views/components/AmbrelSectionHeader.h"
#include "views/components/CommitmentRow.h"
#include "views/components/ComponentStyle.h"
#include "views/components/EmptyAmbrelSection.h"
#include "views/components/HealthBadge.h"
#include "views/components/LineClampedLabel.h"
#include "views/components/ProjectIdentityMark.h"
#include "views/components/SystemColor.h"
#include "views/editors/ProjectCreateButton.h"
#include "views/editors/ProjectEditSheet.h"
#include "views/editors/ProjectManagementControls.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"
#include "views/home/FirstFitPair.h"
#include "views/inspector/SymbolLabel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using AmbrelTheme::TextStyle;

namespace {

QColor secondary() { return AmbrelTheme::color(AmbrelTheme::Color::secondaryText); }
QColor tint() { return AmbrelTheme::color(AmbrelTheme::Color::accent); }
// Accent-coloured words, readable on the cards.
QColor linkText() { return AmbrelTheme::color(AmbrelTheme::Color::accentText); }

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent, std::optional<QColor> color = std::nullopt) {
    QLabel* label = PlainText::label(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    if (color)
        ComponentStyle::setTextColor(label, *color);
    return label;
}

LineClampedLabel* clampedLabel(int lines, const QFont& font, QWidget* parent, std::optional<QColor> color = std::nullopt) {
    auto* label = new LineClampedLabel(lines, parent);
    label->setFont(font);
    if (color)
        label->setTextColor(*color);
    return label;
}

QLabel* symbol(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(AmbrelIcons::pixmap(name, color, size, parent ? parent->devicePixelRatioF() : 1.0));
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    ComponentStyle::setTextColor(line, AmbrelTheme::color(AmbrelTheme::Color::separator));
    return line;
}

QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(QWidget* owner, int spacing) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QString key(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// A plain button that is its whole rectangle: a click anywhere, or Space and
// Return while focused, runs the action.
class PressableFrame : public QFrame {
public:
    std::function<void()> onPress;
    explicit PressableFrame(QWidget* parent) : QFrame(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleDescription(QString());
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onPress)
            onPress();
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onPress) {
            onPress();
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

QPushButton* linkButton(const QString& title, const QFont& font, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(font);
    ButtonStyle::apply(button, ButtonStyle::Kind::link);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
    return button;
}

} // namespace

namespace HomeParts {

class Header final : public QWidget {
public:
    Header(AmbrelStore& store, QWidget* parent) : QWidget(parent) {
        auto* layout = row(this, 16);
        layout->setAlignment(Qt::AlignTop);
        auto* lines = new QWidget(this);
        auto* linesLayout = column(lines, 5);
        m_date = textLabel(QString(), ComponentStyle::title2(), lines);
        m_date->setObjectName(QStringLiteral("homeDate"));
        m_subtitle = textLabel(QString(), AmbrelTheme::font(TextStyle::callout), lines, secondary());
        m_status = new SymbolLabel(QStringLiteral("shield.lefthalf.filled"), QString(), AmbrelTheme::font(TextStyle::caption),
                                   secondary(), lines, 1);
        linesLayout->addWidget(m_date);
        linesLayout->addWidget(m_subtitle);
        linesLayout->addWidget(m_status);
        layout->addWidget(lines, 1, Qt::AlignTop);
        layout->addSpacing(8);
        m_inbox = new QToolButton(this);
        m_inbox->setObjectName(QStringLiteral("homeInboxButton"));
        m_inbox->setAutoRaise(true);
        m_inbox->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_inbox->setFont(AmbrelTheme::font(TextStyle::caption));
        m_inbox->setIcon(AmbrelIcons::icon(QStringLiteral("tray"), AmbrelTheme::color(AmbrelTheme::Color::primaryText)));
        m_inbox->setIconSize(QSize(13, 13));
        m_inbox->setToolTip(PlainText::toolTip(L(QStringLiteral("打开收件箱"))));
        m_inbox->setAccessibleDescription(L(QStringLiteral("查看还没有确认放到哪里的记录")));
        QPointer<AmbrelStore> guarded(&store);
        connect(m_inbox, &QToolButton::clicked, this, [guarded] {
            if (guarded)
                guarded->selectSection(AmbrelSection::inbox);
        });
        layout->addWidget(m_inbox, 0, Qt::AlignTop);
    }

    void set(const AmbrelStore& store) {
        // The date is taken whenever the page is drawn from the store, from the
        // same clock that decides which tasks are today's.
        PlainText::setText(m_date, ambrelDayTitle(store.now()));
        PlainText::setText(m_subtitle, HomePresenter::subtitle(!store.projects().isEmpty()));
        const auto status = store.headerStatusLabel();
        m_status->setVisible(status.has_value());
        m_status->setText(status.value_or(QString()));
        m_inbox->setText(HomePresenter::inboxButtonTitle(store.unresolvedCaptureCount()));
        m_inbox->setAccessibleName(m_inbox->text());
    }

private:
    QLabel* m_date;
    QLabel* m_subtitle;
    SymbolLabel* m_status;
    QToolButton* m_inbox;
};

// A fact of the focus card: an icon, a caption and a value that wraps fully.
class FocusFact final : public QWidget {
public:
    FocusFact(const QString& icon, const QString& label, QWidget* parent) : QWidget(parent) {
        auto* layout = row(this, 9);
        auto* iconLabel = symbol(icon, secondary(), 14, this);
        iconLabel->setFixedWidth(16);
        iconLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        layout->addWidget(iconLabel, 0, Qt::AlignTop);
        auto* texts = new QWidget(this);
        auto* textLayout = column(texts, 2);
        textLayout->addWidget(textLabel(label, AmbrelTheme::font(TextStyle::caption), texts, secondary()));
        m_value = textLabel(QString(), AmbrelTheme::font(TextStyle::callout), texts);
        textLayout->addWidget(m_value);
        layout->addWidget(texts, 1);
    }
    void setValue(const QString& value) { PlainText::setText(m_value, value); }
    QString value() const { return m_value->text(); }

private:
    QLabel* m_value;
};

// The card's content; draws the accent wash behind a filled card.
class FocusContent final : public QWidget {
public:
    explicit FocusContent(QWidget* parent) : QWidget(parent) {
        auto* layout = column(this, 0);
        m_filled = new QWidget(this);
        auto* filledLayout = column(m_filled, 13);
        filledLayout->setContentsMargins(20, 20, 20, 20);
        auto* headline = new QWidget(m_filled);
        auto* headlineLayout = row(headline, 12);
        headlineLayout->addWidget(symbol(QStringLiteral("bolt.fill"), tint(), 20, headline), 0, Qt::AlignTop);
        auto* titles = new QWidget(headline);
        auto* titlesLayout = column(titles, 4);
        m_eyebrow = textLabel(QString(), ComponentStyle::font(TextStyle::caption, QFont::DemiBold), titles, linkText());
        m_title = clampedLabel(2, ComponentStyle::title2(), titles);
        titlesLayout->addWidget(m_eyebrow);
        titlesLayout->addWidget(m_title);
        headlineLayout->addWidget(titles, 1);
        headlineLayout->addSpacing(12);
        m_badge = new SymbolLabel(QStringLiteral("timer"), L(QStringLiteral("正在进行")),
                                  ComponentStyle::font(TextStyle::caption, QFont::Medium), secondary(), headline);
        headlineLayout->addWidget(m_badge, 0, Qt::AlignTop);
        filledLayout->addWidget(headline);
        filledLayout->addWidget(divider(m_filled));
        m_reason = new FocusFact(QStringLiteral("lightbulb"), L(QStringLiteral("为什么先做")), m_filled);
        m_next = new FocusFact(QStringLiteral("arrow.right"), L(QStringLiteral("下一步")), m_filled);
        m_facts = new FirstFitPair(m_reason, m_next, 24, 12, m_filled);
        filledLayout->addWidget(m_facts);
        layout->addWidget(m_filled);

        m_empty = new QWidget(this);
        auto* emptyLayout = column(m_empty, 10);
        emptyLayout->setContentsMargins(16, 16, 16, 16);
        emptyLayout->addWidget(new SymbolLabel(QStringLiteral("bolt"), L(QStringLiteral("还没有选定先做的事")),
                                               AmbrelTheme::font(TextStyle::headline),
                                               AmbrelTheme::color(AmbrelTheme::Color::primaryText), m_empty));
        emptyLayout->addWidget(textLabel(L(QStringLiteral("建立一个项目，或用下方的快速记录写下当前最重要的事。")),
                                         AmbrelTheme::font(TextStyle::callout), m_empty, secondary()));
        layout->addWidget(m_empty);
    }

    void set(const std::optional<FocusPresentation>& focus) {
        m_filled->setVisible(focus.has_value());
        m_empty->setVisible(!focus.has_value());
        if (!focus)
            return;
        PlainText::setText(m_eyebrow, HomePresenter::focusEyebrow(focus->isActive));
        m_title->setText(focus->title);
        m_badge->setVisible(focus->isActive);
        m_reason->setValue(focus->reason);
        m_next->setValue(focus->nextAction);
        update();
    }
    bool isFilled() const { return !m_filled->isHidden(); }
    QString title() const { return m_title->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!isFilled())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor from = tint();
        from.setAlphaF(0.13);
        QColor to = tint();
        to.setAlphaF(0);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, gradient);
    }

private:
    QWidget* m_filled;
    QLabel* m_eyebrow;
    LineClampedLabel* m_title;
    SymbolLabel* m_badge;
    FocusFact* m_reason;
    FocusFact* m_next;
    FirstFitPair* m_facts;
    QWidget* m_empty;
};

class FocusCard final : public QWidget {
public:
    explicit FocusCard(QWidget* parent) : QWidget(parent) {
        auto* layout = column(this, 0);
        m_content = new FocusContent(nullptr);
        layout->addWidget(new AmbrelSurface(m_content, this));
    }
    void set(const std::optional<FocusPresentation>& focus) { m_content->set(focus); }

private:
    FocusContent* m_content;
};

// One project in progress; the row selects it, its controls edit, archive or delete it.
class ProjectRow final : public QWidget {
public:
    ProjectRow(AmbrelStore& store, const QUuid& projectID, QWidget* parent) : QWidget(parent) {
        auto* outer = column(this, 0);
        m_body = new QWidget(this);
        auto* layout = row(m_body, 8);
        layout->setContentsMargins(8, 8, 8, 8);
        m_button = new PressableFrame(m_body);
        auto* label = row(m_button, 12);
        m_mark = new ProjectIdentityMark(AmbrelProject(), false, m_button);
        label->addWidget(m_mark, 0, Qt::AlignTop);
        auto* texts = new QWidget(m_button);
        auto* textLayout = column(texts, 5);
        auto* titleLine = new QWidget(texts);
        auto* titleLayout = row(titleLine, 8);
        m_title = clampedLabel(2, ComponentStyle::font(TextStyle::body, QFont::DemiBold), titleLine);
        m_title->setWholeTextToolTip(true);
        titleLayout->addWidget(m_title, 1, Qt::AlignTop);
        titleLayout->addSpacing(8);
        m_health = new HealthBadge(ProjectHealth::unknown, ProjectStatus::active, titleLine);
        titleLayout->addWidget(m_health, 0, Qt::AlignTop);
        textLayout->addWidget(titleLine);
        m_outcome = clampedLabel(2, AmbrelTheme::font(TextStyle::caption), texts, secondary());
        m_outcome->setWholeTextToolTip(true);
        textLayout->addWidget(m_outcome);
        auto* facts = new QWidget(texts);
        auto* factsLayout = row(facts, 7);
        m_update = new SymbolLabel(QStringLiteral("clock.arrow.circlepath"), QString(), AmbrelTheme::font(TextStyle::caption),
                                   secondary(), facts, 2);
        m_next = new SymbolLabel(QStringLiteral("arrow.right.circle"), QString(), AmbrelTheme::font(TextStyle::caption),
                                 secondary(), facts, 2);
        factsLayout->addWidget(m_update, 1, Qt::AlignTop);
        factsLayout->addWidget(m_next, 1, Qt::AlignTop);
        textLayout->addWidget(facts);
        label->addWidget(texts, 1);
        label->addWidget(new SymbolLabel(QStringLiteral("chevron.right"), L(QStringLiteral("查看目标")),
                                         AmbrelTheme::font(TextStyle::caption), linkText(), m_button),
                         0, Qt::AlignTop);
        QPointer<AmbrelStore> guarded(&store);
        m_button->onPress = [guarded, projectID] {
            if (guarded)
                guarded->selectProject(projectID);
        };
        layout->addWidget(m_button, 1);
        layout->addWidget(new ProjectManagementControls(store, projectID, ProjectManagementControls::LabelStyle::icons, m_body),
                          0, Qt::AlignTop);
        outer->addWidget(m_body);
        // Every row but the last ends in a divider indented past the mark.
        m_dividerBox = new QWidget(this);
        auto* dividerLayout = row(m_dividerBox, 0);
        dividerLayout->setContentsMargins(44, 0, 0, 0);
        dividerLayout->addWidget(divider(m_dividerBox));
        outer->addWidget(m_dividerBox);
    }

    void set(const ProjectPresentation& item, bool isSelected, bool isLast) {
        const AmbrelProject& project = item.project;
        m_mark->setProject(project);
        m_title->setText(project.title);
        m_health->set(project.health, project.status);
        m_outcome->setText(project.outcome);
        m_update->setText(item.latestUpdate ? item.latestUpdate->title : L(QStringLiteral("还没有进展记录")));
        m_next->setText(item.nextAction ? item.nextAction->title : L(QStringLiteral("还没有写下一步")));
        m_button->setAccessibleName(project.title + QStringLiteral("，") + project.outcome);
        m_dividerBox->setVisible(!isLast);
        if (m_selected != isSelected) {
            // The highlight changes at once: there is no animation to reduce.
            m_selected = isSelected;
            update();
        }
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_selected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = tint();
        fill.setAlphaF(0.055);
        QPainterPath path;
        path.addRoundedRect(QRectF(m_body->geometry()), 9, 9);
        painter.fillPath(path, fill);
    }

private:
    QWidget* m_body;
    PressableFrame* m_button;
    ProjectIdentityMark* m_mark;
    LineClampedLabel* m_title;
    HealthBadge* m_health;
    LineClampedLabel* m_outcome;
    SymbolLabel* m_update;
    SymbolLabel* m_next;
    QWidget* m_dividerBox;
    bool m_selected = false;
};

class ProjectsSection final : public QWidget {
public:
    ProjectsSection(AmbrelStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
        auto* layout = column(this, 8);
        QPointer<AmbrelStore> guarded(&store);
        m_header = new AmbrelSectionHeader(L(QStringLiteral("正在推进的项目")), 0, L(QStringLiteral("查看全部")),
                                           [guarded] {
                                               if (guarded)
                                                   guarded->selectSection(AmbrelSection::projects);
                                           },
                                           this);
        layout->addWidget(m_header);
        auto* createLine = new QWidget(this);
        auto* createLayout = row(createLine, 0);
        createLayout->addStretch(1);
        createLayout->addWidget(new ProjectCreateButton(store, ProjectCreateButton::LabelStyle::text, createLine));
        layout->addWidget(createLine);
        layout->addWidget(divider(this));
        m_empty = new EmptyAmbrelSection(L(QStringLiteral("还没有进行中的项目")),
                                         L(QStringLiteral("建立一个持续推进的项目；生活小事仍可保持为轻量行动。")),
                                         QStringLiteral("folder"), this);
        layout->addWidget(m_empty);
        m_rows = new KeyedRowList(
            [this](const QString& rowKey) { return new ProjectRow(m_store, QUuid::fromString(rowKey), this); },
            [this](QWidget* rowWidget, const QString&, int index) {
                const ProjectPresentation& item = m_items.at(index);
                static_cast<ProjectRow*>(rowWidget)->set(item, m_store.selectedProjectID() == item.id(),
                                                         index == m_items.size() - 1);
            },
            this);
        layout->addWidget(m_rows);
    }

    void set() {
        // One read of the presentations serves the count, the empty test and the rows.
        m_items = m_store.projectPresentations();
        m_header->setCount(m_items.size());
        m_empty->setVisible(m_items.isEmpty());
        QStringList keys;
        for (const ProjectPresentation& item : m_items)
            keys.append(key(item.id()));
        m_rows->setKeys(keys);
        m_rows->setVisible(!m_items.isEmpty());
    }
    KeyedRowList* rows() const { return m_rows; }

private:
    AmbrelStore& m_store;
    AmbrelSectionHeader* m_header;
    EmptyAmbrelSection* m_empty;
    KeyedRowList* m_rows;
    QList<ProjectPresentation> m_items;
};

// One of today's tasks with its edit button; kept per task across refreshes.
class TodayRow final : public QWidget {
public:
    TodayRow(AmbrelStore& store, const AmbrelTask& task, QWidget* parent) : QWidget(parent) {
        auto* layout = row(this, 8);
        QPointer<AmbrelStore> guarded(&store);
        const QUuid id = task.id;
        m_row = new CommitmentRow(
            task, std::nullopt,
            [guarded, id] {
                if (guarded)
                    guarded->completeTask(id);
            },
            [guarded, id] {
                if (guarded)
                    guarded->selectTask(id);
            },
            this);
        layout->addWidget(m_row, 1, Qt::AlignVCenter);
        layout->addWidget(new TaskEditButton(store, id, TaskEditButton::LabelStyle::icon, this), 0, Qt::AlignVCenter);
    }
    void set(const AmbrelTask& task, const std::optional<AmbrelProject>& project) { m_row->setTask(task, project); }

private:
    CommitmentRow* m_row;
};

class TodaySection final : public QWidget {
public:
    TodaySection(AmbrelStore& store, std::function<void()> onToggle, QWidget* parent)
        : QWidget(parent), m_store(store) {
        auto* layout = column(this, 7);
        m_header = new AmbrelSectionHeader(L(QStringLiteral("今日待办")), 0, std::nullopt, {}, this);
        layout->addWidget(m_header);
        layout->addWidget(divider(this));
        m_empty = new EmptyAmbrelSection(L(QStringLiteral("今天没有待办")), L(QStringLiteral("有时间的任务会自动出现在这里。")),
                                         QStringLiteral("checkmark.circle"), this);
        layout->addWidget(m_empty);
        m_rows = new KeyedRowList(
            [this](const QString& rowKey) { return new TodayRow(m_store, m_byKey.value(rowKey), this); },
            [this](QWidget* rowWidget, const QString& rowKey, int) {
                const AmbrelTask task = m_byKey.value(rowKey);
                static_cast<TodayRow*>(rowWidget)->set(task, projectOf(task));
            },
            this);
        m_rows->setSpacing(0);
        layout->addWidget(m_rows);
        m_toggle = linkButton(QString(), AmbrelTheme::font(TextStyle::caption), this);
        m_toggle->setObjectName(QStringLiteral("todayToggle"));
        connect(m_toggle, &QPushButton::clicked, this, [onToggle = std::move(onToggle)] { onToggle(); });
        layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    }

    void set(bool expanded) {
        const QList<AmbrelTask> today = m_store.todayTasks();
        const int count = int(today.size());
        m_header->setCount(count);
        m_empty->setVisible(today.isEmpty());
        m_byKey.clear();
        QStringList keys;
        for (const AmbrelTask& task : HomePresenter::visibleTodayTasks(today, expanded)) {
            keys.append(key(task.id));
            m_byKey.insert(keys.last(), task);
        }
        m_rows->setKeys(keys);
        m_rows->setVisible(!keys.isEmpty());
        const auto toggle = HomePresenter::todayToggleTitle(count, expanded);
        m_toggle->setVisible(toggle.has_value());
        m_toggle->setText(toggle.value_or(QString()));
    }
    KeyedRowList* rows() const { return m_rows; }
    QPushButton* toggle() const { return m_toggle; }

private:
    std::optional<AmbrelProject> projectOf(const AmbrelTask& task) const {
        if (!task.projectID)
            return std::nullopt;
        for (const AmbrelProject& project : m_store.projects())
            if (project.id == *task.projectID)
                return project;
        return std::nullopt;
    }

    AmbrelStore& m_store;
    AmbrelSectionHeader* m_header;
    EmptyAmbrelSection* m_empty;
    KeyedRowList* m_rows;
    QHash<QString, AmbrelTask> m_byKey;
    QPushButton* m_toggle;
};

// A stuck or waiting item; not clickable.
class WaitingRow final : public QWidget {
public:
    explicit WaitingRow(QWidget* parent) : QWidget(parent) {
        auto* layout = row(this, 9);
        layout->setContentsMargins(0, 4, 0, 4);
        m_icon = new QLabel(this);
        m_icon->setFixedWidth(16);
        m_icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        layout->addWidget(m_icon, 0, Qt::AlignTop);
        auto* texts = new QWidget(this);
        auto* textLayout = column(texts, 2);
        m_title = clampedLabel(2, ComponentStyle::font(TextStyle::callout, QFont::Medium), texts);
        m_title->setWholeTextToolTip(true);
        m_detail = clampedLabel(2, AmbrelTheme::font(TextStyle::caption), texts, secondary());
        textLayout->addWidget(m_title);
        textLayout->addWidget(m_detail);
        layout->addWidget(texts, 1);
    }
    void set(const WaitingPresentation& item) {
        const auto icon = HomePresenter::waitingIcon(item.isBlocked);
        m_symbol = icon.symbol;
        m_icon->setPixmap(AmbrelIcons::pixmap(icon.symbol, icon.isAlert ? SystemColors::color(SystemColor::red) : secondary(),
                                              14, devicePixelRatioF()));
        m_title->setText(item.title);
        m_detail->setText(HomePresenter::waitingDetail(item));
    }
    QString symbolName() const { return m_symbol; }

private:
    QLabel* m_icon;
    LineClampedLabel* m_title;
    LineClampedLabel* m_detail;
    QString m_symbol;
};

class WaitingSection final : public QWidget {
public:
    WaitingSection(AmbrelStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
        auto* layout = column(this, 7);
        m_header = new AmbrelSectionHeader(L(QStringLiteral("卡住或等待回复")), 0, std::nullopt, {}, this);
        layout->addWidget(m_header);
        layout->addWidget(divider(this));
        m_empty = new EmptyAmbrelSection(
            L(QStringLiteral("目前没有需要跟进的事")),
            L(QStringLiteral("把项目状态设为“已卡住”或“等待回复”，或记录正在等待谁回复，就会出现在这里。")),
            QStringLiteral("hourglass"), this);
        layout->addWidget(m_empty);
        m_rows = new KeyedRowList([this](const QString&) { return new WaitingRow(this); },
                                  [this](QWidget* rowWidget, const QString&, int index) {
                                      static_cast<WaitingRow*>(rowWidget)->set(m_shown.at(index));
                                  },
                                  this);
        layout->addWidget(m_rows);
    }
    void set() {
        const QList<WaitingPresentation> items = m_store.waitingItems();
        m_header->setCount(items.size());
        m_empty->setVisible(items.isEmpty());
        m_shown = HomePresenter::visibleWaitingItems(items);
        QStringList keys;
        for (const WaitingPresentation& item : m_shown)
            keys.append(key(item.id));
        m_rows->setKeys(keys);
        m_rows->setVisible(!keys.isEmpty());
    }

private:
    AmbrelStore& m_store;
    AmbrelSectionHeader* m_header;
    EmptyAmbrelSection* m_empty;
    KeyedRowList* m_rows;
    QList<WaitingPresentation> m_shown;
};

class InboxSection final : public PressableFrame {
public:
    InboxSection(AmbrelStore& store, QWidget* parent) : PressableFrame(parent) {
        setObjectName(QStringLiteral("homeInboxLine"));
        auto* layout = row(this, 12);
        layout->addWidget(symbol(QStringLiteral("tray"), tint(), 20, this), 0, Qt::AlignVCenter);
        auto* texts = new QWidget(this);
        auto* textLayout = column(texts, 3);
        m_title = textLabel(QString(), AmbrelTheme::font(TextStyle::headline), texts);
        m_detail = textLabel(QString(), AmbrelTheme::font(TextStyle::caption), texts, secondary());
        textLayout->addWidget(m_title);
        textLayout->addWidget(m_detail);
        layout->addWidget(texts, 1);
        layout->addWidget(symbol(QStringLiteral("chevron.right"), AmbrelTheme::color(AmbrelTheme::Color::tertiaryText), 12, this),
                          0, Qt::AlignVCenter);
        setAccessibleDescription(L(QStringLiteral("打开收件箱")));
        QPointer<AmbrelStore> guarded(&store);
        onPress = [guarded] {
            if (guarded)
                guarded->selectSection(AmbrelSection::inbox);
        };
    }
    void set(int count) {
        PlainText::setText(m_title, HomePresenter::inboxLineTitle(count));
        PlainText::setText(m_detail, HomePresenter::inboxLineDetail(count));
        setAccessibleName(m_title->text());
    }

private:
    QLabel* m_title;
    QLabel* m_detail;
};

} // namespace HomeParts

using namespace HomeParts;

AmbrelHomeView::AmbrelHomeView(AmbrelStore& store, ScrollStateCallback onScrollStateChange, QWidget* parent)
    : QWidget(parent), m_store(&store), m_onScrollStateChange(std::move(onScrollStateChange)) {
    setWindowTitle(L(QStringLiteral("Ambrel")));
    auto* outer = column(this, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's background shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto* layout = column(content, sectionSpacing);
    layout->setContentsMargins(24, 16, 24, 18);
    m_header = new Header(store, content);
    m_focus = new FocusCard(content);
    m_projects = new ProjectsSection(store, content);
    m_today = new TodaySection(store, [this] { toggleToday(); }, nullptr);
    m_waiting = new WaitingSection(store, nullptr);
    m_pair = new FirstFitPair(m_today, m_waiting, 20, sectionSpacing, content);
    m_inbox = new InboxSection(store, content);
    for (QWidget* part : {static_cast<QWidget*>(m_header), static_cast<QWidget*>(m_focus),
                          static_cast<QWidget*>(m_projects), static_cast<QWidget*>(m_pair),
                          static_cast<QWidget*>(m_inbox)})
        layout->addWidget(part);
    layout->addStretch(1);
    m_scroll->setWidget(content);

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &AmbrelHomeView::scrollOffsetChanged);
    for (auto signal : {&AmbrelStore::recordsChanged, &AmbrelStore::selectedProjectIDChanged,
                        &AmbrelStore::selectedEntityChanged})
        connect(&store, signal, this, &AmbrelHomeView::refresh);
    refresh();
}

void AmbrelHomeView::refresh() {
    if (!m_store)
        return;
    m_header->set(*m_store);
    m_focus->set(m_store->focusCandidate());
    m_projects->set();
    m_today->set(m_isTodayExpanded);
    m_waiting->set();
    m_inbox->set(m_store->unresolvedCaptureCount());
}

void AmbrelHomeView::scrollOffsetChanged(int offset) {
    const auto report = m_scrollState.offsetChanged(offset);
    if (report && m_onScrollStateChange)
        m_onScrollStateChange(*report);
}

void AmbrelHomeView::toggleToday() {
    m_isTodayExpanded = !m_isTodayExpanded;
    m_today->set(m_isTodayExpanded);
}
