/*
 * Shows the store's agent tasks under one heading per agent and imports the ticked ones. Store
 * signals and the sheet's own actions both end in refresh, which picks the page, rebuilds the
 * list's keys and sets the buttons from the store and m_selected. The list knows its rows only by
 * key; its two callbacks look the candidate up in the store when they build or update a row, so no
 * candidate is held here. The outcome of an import is separate: importSelected stores it in
 * m_feedback and showFeedback draws it, so it stays through later refreshes until the next import.
 */
#include "views/settings/AgentTaskImportSheet.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "support/EmptyStateView.h"
#include "support/KeyedRowList.h"
#include "support/PlainText.h"
#include "views/settings/CandidateRow.h"
#include "views/settings/SettingsPresenter.h"
#include "views/settings/SettingsRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Headings and rows share one list of keys, and the prefix tells them apart: "agent:codex" is a
// heading, and cutting the prefix off leaves "codex". refresh must build keys with the same
// prefixes that the callbacks cut off.
const QString groupPrefix = QStringLiteral("agent:");
const QString rowPrefix = QStringLiteral("row:");

// Makes an icon with a wrapping text beside it, both in the tint. The row is returned for showing
// and hiding; the label comes back through the text reference, so the caller's pointer is valid as
// soon as this returns.
QWidget* iconLine(const QString& symbolName, const QColor& tint, QLabel*& text, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(widget);
    icon->setPixmap(AmbrelIcons::pixmap(symbolName, tint, 12, parent->devicePixelRatioF()));
    layout->addWidget(icon);
    text = PlainText::label(QString(), widget);
    text->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, tint);
    text->setPalette(palette);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return widget;
}

} // namespace

AgentTaskImportSheet::AgentTaskImportSheet(AmbrelStore& store, QWidget* parent) : AmbrelSheet(parent), m_store(&store) {
    setObjectName(QStringLiteral("agentTaskImportSheet"));
    setWindowTitle(L(QStringLiteral("Agent 任务")));
    setFixedSize(620, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 12, 16, 12);
    headerLayout->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    QLabel* title = PlainText::label(L(QStringLiteral("Agent 任务")), header);
    title->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::headline));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_rescan = new QPushButton(AmbrelIcons::icon(QStringLiteral("arrow.clockwise"),
                                                 AmbrelTheme::color(AmbrelTheme::Color::primaryText)),
                               L(QStringLiteral("重新扫描")), header);
    m_rescan->setObjectName(QStringLiteral("rescanButton"));
    // In a dialog an auto-default button can be pressed by Enter; this is turned off for each
    // button of the sheet, so that Enter starts no scan or import by accident.
    m_rescan->setAutoDefault(false);
    // Measured while the button still has its icon and text. refresh takes both away during a
    // scan, and without this minimum the button would shrink around the spinner.
    m_rescan->setMinimumWidth(m_rescan->sizeHint().width());
    // The spinner lies inside the button, in a layout of the button's own, and takes the place of
    // the text while a scan runs.
    auto* spinnerLayout = new QHBoxLayout(m_rescan);
    spinnerLayout->setContentsMargins(12, 0, 12, 0);
    m_rescanSpinner = new QProgressBar(m_rescan);
    m_rescanSpinner->setObjectName(QStringLiteral("rescanSpinner"));
    // An equal minimum and maximum of 0 turns the bar into a busy indicator without a percentage.
    m_rescanSpinner->setRange(0, 0);
    m_rescanSpinner->setTextVisible(false);
    m_rescanSpinner->setFixedHeight(5);
    spinnerLayout->addWidget(m_rescanSpinner);
    connect(m_rescan, &QPushButton::clicked, this, &AgentTaskImportSheet::rescan);
    titleRow->addWidget(m_rescan);
    headerLayout->addLayout(titleRow);
    m_subtitle = SettingsRows::caption(QString(), header);
    m_subtitle->setObjectName(QStringLiteral("importSubtitle"));
    headerLayout->addWidget(m_subtitle);
    m_badManifests = SettingsRows::caption(QString(), header);
    m_badManifests->setObjectName(QStringLiteral("badManifests"));
    m_badManifests->setFocusPolicy(Qt::TabFocus);
    QPalette warning = m_badManifests->palette();
    warning.setColor(QPalette::WindowText, AmbrelTheme::color(AmbrelTheme::Color::warning));
    m_badManifests->setPalette(warning);
    headerLayout->addWidget(m_badManifests);
    layout->addWidget(header);
    layout->addWidget(SettingsRows::separator(this));

    // Content: loading, empty or the list.
    m_pages = new QStackedWidget(this);
    auto* loading = new QWidget(m_pages);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch(1);
    auto* busy = new QProgressBar(loading);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(160, 6);
    loadingLayout->addWidget(busy, 0, Qt::AlignHCenter);
    QLabel* loadingText = SettingsRows::caption(L(QStringLiteral("正在读取本机 Agent 任务…")), loading);
    loadingText->setAlignment(Qt::AlignHCenter);
    loadingLayout->addWidget(loadingText);
    loadingLayout->addStretch(1);
    // Pages are added in the order of the Content values, loading 0, empty 1 and list 2, because
    // refresh casts the value straight to a page index. A new page needs its enum value at the
    // same position.
    m_pages->addWidget(loading);
    m_pages->addWidget(new EmptyStateView(
        L(QStringLiteral("暂未发现进行中的 Agent 任务")), QStringLiteral("sparkles"),
        L(QStringLiteral("Codex 的最近会话已全部结束，或同步文件夹里没有 agent-tasks-*.json 任务清单。")), m_pages));
    auto* scroll = new QScrollArea(m_pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The first callback makes the widget for a key, the second brings an existing widget up to
    // date.
    m_list = new KeyedRowList(
        [this](const QString& key) -> QWidget* {
            if (key.startsWith(groupPrefix)) {
                QLabel* heading = PlainText::label(AgentImportPresenter::agentDisplayName(key.mid(groupPrefix.size())));
                QFont font = AmbrelTheme::font(AmbrelTheme::TextStyle::footnote);
                font.setWeight(QFont::DemiBold);
                heading->setFont(font);
                heading->setContentsMargins(0, 8, 0, 0);
                heading->setObjectName(QStringLiteral("groupTitle"));
                return heading;
            }
            const QString candidateKey = key.mid(rowPrefix.size());
            for (const AgentTaskCandidate& candidate : m_store->agentTaskCandidates()) {
                if (candidate.key() != candidateKey)
                    continue;
                // Both flags start as false; the real imported and ticked states are passed by the
                // update callback below.
                auto* row = new CandidateRow(candidate, false, false);
                row->setObjectName(key);
                // Captures the key by value, since the candidate belongs to a list that the next
                // scan may replace while the row is still there.
                connect(row, &CandidateRow::toggled, this, [this, candidateKey] { toggle(candidateKey); });
                return row;
            }
            // The key's candidate is no longer in the store; an empty widget stands in, so that
            // the list gets a widget for any key.
            return new QWidget;
        },
        [this](QWidget* widget, const QString& key, int) {
            auto* row = qobject_cast<CandidateRow*>(widget);
            if (!row || !m_store)
                return;
            const QString candidateKey = key.mid(rowPrefix.size());
            for (const AgentTaskCandidate& candidate : m_store->agentTaskCandidates())
                if (candidate.key() == candidateKey) {
                    // Reads candidate, links and selection afresh, so a row shows new progress, a
                    // finished import or a changed tick without being rebuilt.
                    row->update(candidate, AgentImportPresenter::isAlreadyImported(candidate, m_store->agentTaskLinks()),
                                m_selected.contains(candidateKey));
                    return;
                }
        });
    m_list->setSpacing(4);
    auto* listHolder = new QWidget;
    auto* listLayout = new QVBoxLayout(listHolder);
    listLayout->setContentsMargins(16, 4, 16, 8);
    listLayout->addWidget(m_list);
    // Takes up the spare height, so that a short list stays at the top instead of spreading out.
    listLayout->addStretch(1);
    scroll->setWidget(listHolder);
    m_pages->addWidget(scroll);
    layout->addWidget(m_pages, 1);
    layout->addWidget(SettingsRows::separator(this));

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 10, 16, 10);
    auto* lines = new QVBoxLayout;
    // iconLine sets m_resultLine, so the label can be named only after this call; the failure line
    // below works the same way.
    m_resultRow = iconLine(QStringLiteral("checkmark.circle.fill"), QColor(52, 199, 89), m_resultLine, this);
    m_resultLine->setObjectName(QStringLiteral("importResult"));
    m_failureRow = iconLine(QStringLiteral("exclamationmark.triangle"), AmbrelTheme::color(AmbrelTheme::Color::warning),
                            m_failureLine, this);
    m_failureLine->setObjectName(QStringLiteral("importFailure"));
    lines->addWidget(m_resultRow);
    lines->addWidget(m_failureRow);
    footer->addLayout(lines, 1);
    m_selectAll = new QPushButton(L(QStringLiteral("全选")), this);
    m_selectAll->setObjectName(QStringLiteral("selectAllButton"));
    m_selectAll->setAutoDefault(false);
    connect(m_selectAll, &QPushButton::clicked, this, &AgentTaskImportSheet::selectAll);
    m_import = new QPushButton(this);
    m_import->setObjectName(QStringLiteral("importButton"));
    m_import->setAutoDefault(false);
    connect(m_import, &QPushButton::clicked, this, &AgentTaskImportSheet::importSelected);
    auto* done = new QPushButton(L(QStringLiteral("完成")), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &AgentTaskImportSheet::doneRequested);
    footer->addWidget(m_selectAll);
    footer->addWidget(m_import);
    footer->addWidget(done);
    layout->addLayout(footer);

    // These signals share one signature, as the braced list requires. The refreshing flag is among
    // them: its change is what starts and stops the spinner.
    for (auto signal : {&AmbrelStore::agentTaskCandidatesChanged, &AmbrelStore::agentTaskLinksChanged,
                        &AmbrelStore::isRefreshingAgentTasksChanged, &AmbrelStore::codexScannedSessionCountChanged,
                        &AmbrelStore::codexLocalProjectsChanged, &AmbrelStore::badAgentManifestsChanged})
        connect(&store, signal, this, &AgentTaskImportSheet::refresh);
    // With no import made yet, this hides both footer rows.
    showFeedback();
    refresh();
}

void AgentTaskImportSheet::showEvent(QShowEvent* event) {
    AmbrelSheet::showEvent(event);
    // A widget can be shown more than once, for example after being hidden; only the first time
    // starts a read.
    if (m_appeared || !m_store)
        return;
    // Set before the call, so that the read cannot be started a second time should it lead back
    // here.
    m_appeared = true;
    // Opening reads the manifests (and Codex's sessions) again, so that the
    // tasks and the progress of imported ones are those of now; what is
    // held stays on screen meanwhile.
    m_store->refreshAgentTaskCandidates();
}

void AgentTaskImportSheet::toggle(const QString& candidateKey) {
    AgentImportPresenter::toggle(m_selected, candidateKey);
    refresh();
}

void AgentTaskImportSheet::selectAll() {
    if (!m_store)
        return;
    // Replaces the selection instead of adding to it, so ticks on tasks imported meanwhile are
    // dropped.
    m_selected = AgentImportPresenter::selectAll(m_store->agentTaskCandidates(), m_store->agentTaskLinks());
    refresh();
}

// Imports the ticked tasks and then empties the selection, also when some failed; those have to be
// ticked again for another try.
void AgentTaskImportSheet::importSelected() {
    if (!m_store || m_selected.isEmpty())
        return;
    // The selection is cleared only after this call, which reads it. A store signal sent during
    // the import may run refresh with the ticks still set; the refresh at the end puts that right.
    const int count = m_store->importAgentTasks(m_selected);
    // The failure is read straight after the import it belongs to. With 3 ticked, 2 imported and a
    // failure text, the footer shows both rows.
    m_feedback = AgentImportPresenter::feedback(count, m_store->lastAgentImportFailure());
    m_selected.clear();
    showFeedback();
    refresh();
}

// Only asks the store; the disabled button and the spinner follow from the store's refreshing
// signal, as they do for the read on opening.
void AgentTaskImportSheet::rescan() {
    if (m_store)
        m_store->refreshAgentTaskCandidates();
}

// Draws m_feedback alone and needs no store. Rows without a text are hidden and emptied, so
// nothing of an earlier import remains.
void AgentTaskImportSheet::showFeedback() {
    const bool hasResult = m_feedback && m_feedback->result;
    const bool hasFailure = m_feedback && m_feedback->failure;
    m_resultRow->setVisible(hasResult);
    m_failureRow->setVisible(hasFailure);
    PlainText::setText(m_resultLine, hasResult ? *m_feedback->result : QString());
    PlainText::setText(m_failureLine, hasFailure ? *m_feedback->failure : QString());
}

// Safe to run after any change, as it derives everything from the store and m_selected and sends
// nothing back to the store.
void AgentTaskImportSheet::refresh() {
    if (!m_store)
        return;
    const AmbrelStore& store = *m_store;
    const bool refreshing = store.isRefreshingAgentTasks();
    PlainText::setText(m_subtitle,
                       AgentImportPresenter::subtitle(store.codexScannedSessionCount(), store.codexLocalProjects().size()));
    QStringList badManifests;
    for (const AgentTaskManifestParser::Failure& failure : store.badAgentManifests())
        badManifests.append(SettingsPresenter::badManifestLine(failure));
    PlainText::setText(m_badManifests, badManifests.join(u'\n'));
    m_badManifests->setVisible(!badManifests.isEmpty());
    // Disabled during a read, so that a click cannot ask for a second one on top.
    m_rescan->setEnabled(!refreshing);
    m_rescan->setText(refreshing ? QString() : L(QStringLiteral("重新扫描")));
    m_rescan->setIcon(refreshing ? QIcon()
                                 : AmbrelIcons::icon(QStringLiteral("arrow.clockwise"),
                                                     AmbrelTheme::color(AmbrelTheme::Color::primaryText)));
    m_rescanSpinner->setVisible(refreshing);

    // Candidates win over a running read, so the loading page appears only while there is nothing
    // to list.
    m_content = AgentImportPresenter::content(refreshing, !store.agentTaskCandidates().isEmpty());
    m_pages->setCurrentIndex(int(m_content));
    QStringList keys;
    // Each heading key is followed by the keys of its rows: two codex tasks and one claude task
    // give 5 keys, in the order heading, row, row, heading, row. On the other pages the list gets
    // no keys.
    if (m_content == AgentImportPresenter::Content::list) {
        for (const AgentImportPresenter::Group& group : AgentImportPresenter::grouped(store.agentTaskCandidates())) {
            keys.append(groupPrefix + group.agent);
            for (const AgentTaskCandidate& candidate : group.candidates)
                keys.append(rowPrefix + candidate.key());
        }
    }
    // Called on every refresh, even with the same keys: a toggle changes only m_selected, and this
    // call is the way from refresh to the list's rows.
    m_list->setKeys(keys);

    m_selectAll->setEnabled(!store.agentTaskCandidates().isEmpty());
    m_import->setText(AgentImportPresenter::importButtonTitle(m_selected.size()));
    // The same condition that importSelected checks before it does anything.
    m_import->setEnabled(!m_selected.isEmpty());
}
