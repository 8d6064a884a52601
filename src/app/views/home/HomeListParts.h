/*
 * Shows today's tasks, the stuck or waiting items and the inbox line of the overview. The two list
 * sections pull their data from the store in set(), let HomePresenter cut it to the rows to show,
 * and hand a list of keys to a KeyedRowList, whose callbacks build and fill the rows. Those
 * callbacks read the section's own fields (m_byKey or m_shown), so the fields must be replaced
 * before setKeys is called. The inbox line has no rows: it is given a count and redraws itself
 * when the captures' save state changes.
 */
#pragma once

// The overview's today, waiting and inbox blocks.
#include "views/capture/CaptureReviewList.h"
#include "support/AccessibleRole.h"
#include "views/components/TaskOutcome.h"
#include "views/home/HomeWidgets.h"

#include <QTimer>

namespace HomeParts {

using namespace HomeWidgets;

// One of today's tasks with its edit button; kept per task across refreshes.
class TodayRow final : public QWidget {
public:
    // The task's id is copied into the callbacks and the edit button for good, so a row may only
    // ever be reused for the same task. Keying the rows by task id in TodaySection keeps that
    // true.
    TodayRow(AmbrelStore& store, const AmbrelTask& task, QWidget* parent) : QWidget(parent), m_store(&store) {
        auto* layout = row(this, 8);
        QPointer<AmbrelStore> guarded(&store);
        const QUuid id = task.id;
        // The row starts without a project; set() supplies it along with the current task.
        m_row = new CommitmentRow(
            task, std::nullopt,
            [this, guarded, id] {
                // Completion runs through TaskOutcome with this row and the task's id. The guard
                // is checked first because the store is dereferenced here.
                if (guarded)
                    TaskOutcome::runAndSpeakState(this, *guarded, id, [&] { guarded->completeTask(id); });
            },
            [guarded, id] {
                if (guarded)
                    guarded->selectTask(id);
            },
            this);
        layout->addWidget(m_row, 1, Qt::AlignVCenter);
        layout->addWidget(new TaskEditButton(store, id, TaskEditButton::LabelStyle::icon, this), 0, Qt::AlignVCenter);
    }
    void set(const AmbrelTask& task, const std::optional<AmbrelProject>& project) {
        // Time is taken from the store's clock, the one the header's date uses; the system's UTC
        // time stands in only when the store is gone.
        m_row->setTask(task, project, m_store ? m_store->now() : QDateTime::currentDateTimeUtc());
    }

private:
    QPointer<AmbrelStore> m_store;
    CommitmentRow* m_row;
};

// Today's list with its count, an empty message and a fold button. The expanded state is not kept
// here: the owner passes it to set() and changes it when onToggle is called.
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
        // A row is made from the task stored under its key, and later refreshes fill the same row
        // through the second callback. Both look the task up in m_byKey, where a missing key would
        // quietly yield a default task.
        m_rows = new KeyedRowList(
            [this](const QString& rowKey) { return new TodayRow(m_store, m_byKey.value(rowKey), this); },
            [this](QWidget* rowWidget, const QString& rowKey, int) {
                const AmbrelTask task = m_byKey.value(rowKey);
                static_cast<TodayRow*>(rowWidget)->set(task, projectOf(task));
            },
            this);
        m_rows->setSpacing(0);
        layout->addWidget(m_rows);
        m_onToggle = std::move(onToggle);
    }

    void set(bool expanded) {
        // Folded, only the rows shown are fetched: a long day is not copied.
        const int count = m_store.todayTaskCount();
        // -1 stands for no limit. The count is asked for separately because the folded list is too
        // short to tell how many tasks there are.
        const QList<AmbrelTask> today = m_store.todayTasks(expanded ? -1 : HomePresenter::todayRowLimit);
        m_header->setCount(count);
        m_empty->setVisible(count == 0);
        // The map is rebuilt before setKeys so that the row callbacks find the new tasks, and
        // tasks no longer shown are dropped from it.
        m_byKey.clear();
        QStringList keys;
        // The list is cut once more when folded, which changes nothing if the store already kept
        // to the limit.
        for (const AmbrelTask& task : HomePresenter::visibleTodayTasks(today, expanded)) {
            keys.append(key(task.id));
            m_byKey.insert(keys.last(), task);
        }
        // The keys carry the order of the tasks; the map has none.
        m_rows->setKeys(keys);
        m_rows->setVisible(!keys.isEmpty());
        // Takes the full count, not the number of rows, since the folded title names how many
        // tasks are left out.
        setToggle(HomePresenter::todayToggleTitle(count, expanded));
    }
    KeyedRowList* rows() const { return m_rows; }
    QPushButton* toggle() const { return m_toggle; }

private:
    // The button exists only while there is something to show or fold: a hidden, textless
    // button would still stand in a screen reader's tree as an unnamed control.
    void setToggle(const std::optional<QString>& title) {
        if (!title) {
            if (m_toggle) {
                m_toggle->hide();
                // Deletion is deferred because this can run inside the button's own click: the
                // click calls m_onToggle, the owner calls set(), and that ends up here. Hiding
                // comes first so the button is gone at once, and clearing the pointer lets a later
                // title build a fresh one.
                m_toggle->deleteLater();
                m_toggle = nullptr;
            }
            return;
        }
        if (!m_toggle) {
            m_toggle = linkButton(QString(), AmbrelTheme::font(TextStyle::caption), this);
            m_toggle->setObjectName(QStringLiteral("todayToggle"));
            connect(m_toggle, &QPushButton::clicked, this, [this] { m_onToggle(); });
            // The button is added after the rows, so it sits at the bottom of the section's
            // column.
            layout()->addWidget(m_toggle);
            layout()->setAlignment(m_toggle, Qt::AlignLeft);
            // A child created while its parent is already on screen is not shown by its creation
            // alone.
            m_toggle->show();
        }
        // A button that already exists is kept and only changes its text, so folding and unfolding
        // does not cost it the keyboard focus.
        m_toggle->setText(*title);
    }

    // Searches the store's projects one by one. A task without a project and a task whose project
    // is not in the list both give nullopt, so the row shows no project in either case.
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
    // Holds just the tasks currently shown, under the same keys as the rows.
    QHash<QString, AmbrelTask> m_byKey;
    std::function<void()> m_onToggle;
    // Null while there is nothing to fold or unfold, so check it before use.
    QPushButton* m_toggle = nullptr;
};

// A stuck or waiting item; not clickable, but a tab stop that reads the
// whole item, as the rows around it are.
class WaitingRow final : public QWidget {
public:
    // The row takes focus by Tab but not by mouse, and presents itself to assistive tools as plain
    // text.
    explicit WaitingRow(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::TabFocus);
        AccessibleRole::set(this, QAccessible::StaticText);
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
        // The pixmap is drawn for the screen's pixel ratio at this moment, and red marks a blocked
        // item.
        m_icon->setPixmap(AmbrelIcons::pixmap(icon.symbol, icon.isAlert ? SystemColors::color(SystemColor::red) : secondary(),
                                              14, devicePixelRatioF()));
        m_title->setText(item.title);
        m_detail->setText(HomePresenter::waitingDetail(item));
        // The icon and its colour cannot be heard, so a blocked item adds 已卡住 to the spoken name.
        // The detail is read back from its label, which must therefore be set first.
        AccessibleRole::setName(this, spokenParts({item.title, item.isBlocked ? L(QStringLiteral("已卡住")) : QString(),
                                                   m_detail->text()}));
    }
    QString symbolName() const { return m_symbol; }

private:
    QLabel* m_icon;
    LineClampedLabel* m_title;
    LineClampedLabel* m_detail;
    QString m_symbol;
};

// The stuck and waiting items with their count. Rows are matched to items by position, so m_shown
// and the key list must have the same order and length.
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
                                      // Reads m_shown by index, unlike the today list, which looks
                                      // its tasks up by key.
                                      static_cast<WaitingRow*>(rowWidget)->set(m_shown.at(index));
                                  },
                                  this);
        layout->addWidget(m_rows);
    }
    void set() {
        const QList<WaitingPresentation> items = m_store.waitingItems();
        // The header counts all waiting items, even those beyond the rows shown below.
        m_header->setCount(items.size());
        m_empty->setVisible(items.isEmpty());
        // Replaced before setKeys, because the row callback indexes into it; with the old list,
        // rows would show the wrong items or run past its end.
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

// A pressable line that names the number of unsorted captures and how they are saved, and opens
// the inbox when pressed.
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
        AccessibleRole::setDescription(this, L(QStringLiteral("打开收件箱")));
        QPointer<AmbrelStore> guarded(&store);
        // The store may be gone by the time of the press, hence the guard. The section is opened
        // first and the focus requested after it.
        onPress = [this, guarded] {
            if (!guarded)
                return;
            guarded->selectSection(AmbrelSection::inbox);
            // The user came for the captures: the newest one takes the focus.
            CaptureReviewList::focusFirstRowLater(window());
        };
        m_store = &store;
        // "Saved" follows the captures' write, which ends after the line is set.
        connect(&store, &AmbrelStore::captureSaveStateChanged, this, [this] { set(m_count); });
    }
    // The count is remembered so that a change of save state can redraw the line without asking
    // the store for it again.
    void set(int count) {
        m_count = count;
        PlainText::setText(m_title, HomePresenter::inboxLineTitle(count));
        // Without a store the detail is built from the count alone.
        PlainText::setText(m_detail,
                           m_store ? HomePresenter::inboxLineDetail(count, m_store->runsInMemory(),
                                                                    m_store->capturesSaveState())
                                   : HomePresenter::inboxLineDetail(count));
        // The name holds the title only, so the save state in the detail line is not part of it.
        AccessibleRole::setName(this, m_title->text());
    }

private:
    QPointer<AmbrelStore> m_store;
    int m_count = 0;
    QLabel* m_title;
    QLabel* m_detail;
};

} // namespace HomeParts
