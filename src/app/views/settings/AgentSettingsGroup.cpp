/*
 * Builds the settings rows about agents once and then keeps their contents in step with the store.
 * The constructor creates the widgets and connects the store's change signals to refresh, which
 * reads everything again and rewrites the rows, whichever signal came. User actions go the other
 * way, to the store or out through browseRequested, and their effects come back as signals. The
 * result of a rescan has its own path: it arrives with agentSyncRescanned, is kept in m_rescan,
 * and showRescanResult words it, both then and on later refreshes.
 */
#include "views/settings/AgentSettingsGroup.h"

#include "language/AmbrelLanguage.h"
#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AccessibleRole.h"
#include "support/PlainText.h"
#include "views/settings/SettingsRows.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QPushButton* borderless(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    return button;
}

} // namespace

AgentSettingsGroup::AgentSettingsGroup(AmbrelStore& store, QWidget* parent) : QWidget(parent), m_store(&store) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const SettingsRows::Group group = SettingsRows::group(L(QStringLiteral("Agent 关联")), this);
    layout->addWidget(group.widget);

    m_tools = SettingsRows::labelledValue(group.rows, L(QStringLiteral("本机 Agent 工具")), QString(),
                                          QStringLiteral("agentTools"));
    // Reports that name no todo of this data set, so that they show somewhere.
    m_activity = SettingsRows::labelledValue(group.rows, L(QStringLiteral("未关联待办的 Agent 动态")), QString(),
                                             QStringLiteral("agentActivity"));
    m_pickerRow = new QWidget(this);
    auto* picker = new QHBoxLayout(m_pickerRow);
    picker->setContentsMargins(0, 0, 0, 0);
    QLabel* pickerLabel = PlainText::label(L(QStringLiteral("交由哪个 Agent 处理")), m_pickerRow);
    picker->addWidget(pickerLabel);
    picker->addStretch(1);
    m_picker = new QComboBox(m_pickerRow);
    pickerLabel->setBuddy(m_picker);
    m_picker->setObjectName(QStringLiteral("agentPicker"));
    // activated comes only from a choice by the user, not from setCurrentIndex, so a refresh never
    // writes the preference back. Items are added in the order of m_options, which is why the
    // index serves for both.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (m_store && index >= 0 && index < m_options.size())
            m_store->setPreferredAgentName(m_options[index].name);
    });
    picker->addWidget(m_picker);
    group.rows->addWidget(m_pickerRow);

    auto* scanRow = new QHBoxLayout;
    QPushButton* rescan = borderless(L(QStringLiteral("重新扫描")), QStringLiteral("rescanToolsButton"), this);
    connect(rescan, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->rescanAgentSync();
    });
    QPushButton* open = borderless(L(QStringLiteral("打开同步文件夹")), QStringLiteral("openSyncFolderButton"), this);
    connect(open, &QPushButton::clicked, this, &AgentSettingsGroup::openSyncFolder);
    scanRow->addWidget(rescan);
    scanRow->addStretch(1);
    scanRow->addWidget(open);
    group.rows->addLayout(scanRow);
    // What the last rescan found, said where the user pressed.
    m_rescanResult = SettingsRows::caption(QString(), this);
    m_rescanResult->setObjectName(QStringLiteral("rescanResult"));
    m_rescanResult->hide();
    AccessibleRole::setLiveStatus(m_rescanResult);
    group.rows->addWidget(m_rescanResult);
    // Connected apart from the signals below, because this one carries the result itself and its
    // line must be shown and spoken even when nothing else changed.
    connect(&store, &AmbrelStore::agentSyncRescanned, this,
            [this](qsizetype toolCount, AgentSyncFolderMonitor::ScanSummary scan) {
                if (!m_store)
                    return;
                // Stored first: showRescanResult reads m_rescan and returns at once when it is
                // empty.
                m_rescan = std::pair{toolCount, scan};
                showRescanResult(true);
            });

    auto* browseRow = new QHBoxLayout;
    QPushButton* browse = borderless(L(QStringLiteral("浏览 Agent 任务…")), QStringLiteral("browseAgentTasksButton"), this);
    connect(browse, &QPushButton::clicked, this, &AgentSettingsGroup::browseRequested);
    m_codexCaption = SettingsRows::caption(QString(), this);
    m_codexCaption->setObjectName(QStringLiteral("codexCaption"));
    m_codexCaption->setWordWrap(false);
    browseRow->addWidget(browse);
    browseRow->addStretch(1);
    browseRow->addWidget(m_codexCaption);
    group.rows->addLayout(browseRow);

    m_folder = SettingsRows::labelledValue(group.rows, L(QStringLiteral("同步文件夹")), QString(),
                                           QStringLiteral("syncFolder"));
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_watcher = SettingsRows::labelledValue(group.rows, L(QStringLiteral("文件夹监控")), QString(),
                                            QStringLiteral("folderWatcher"));
    // States and the bad files are reached with Tab like the controls, and
    // each is read whole there.
    m_watcher->setFocusPolicy(Qt::TabFocus);
    m_reports = SettingsRows::labelledValue(group.rows, L(QStringLiteral("已应用进度报告")), QString(),
                                            QStringLiteral("appliedReports"));
    m_imported = SettingsRows::labelledValue(group.rows, L(QStringLiteral("已导入 Agent 任务")), QString(),
                                             QStringLiteral("importedTasks"));
    // Starts without lines; refresh adds the labels as bad files turn up and hides the whole block
    // when there are none.
    m_badReports = new QWidget(this);
    m_badReports->setObjectName(QStringLiteral("badReports"));
    auto* badLines = new QVBoxLayout(m_badReports);
    badLines->setContentsMargins(0, 0, 0, 0);
    badLines->setSpacing(2);
    group.rows->addWidget(m_badReports);
    group.rows->addWidget(SettingsRows::caption(L(QStringLiteral(
        "关联后可浏览 Agent 里正在进行与未完成的任务，勾选后导入Ambrel（导入的任务会跟随 Agent 进度自动更新、完成后自动勾掉）。Codex 的本地项目通过直接读取 ~/.codex 会话记录完整还原，不依赖命令行扫描；其他 Agent（WorkBuddy / 豆包 / Trae / 扣子 / OpenClaw 等）在同步文件夹写入 agent-tasks-*.json 任务清单即可被发现。"))));

    // The braced list needs one common pointer type, so only signals with the same signature can
    // join it; one with other arguments needs a connect of its own.
    for (auto signal : {&AmbrelStore::discoveredAgentToolsChanged, &AmbrelStore::preferredAgentNameChanged,
                        &AmbrelStore::agentSyncFolderChanged, &AmbrelStore::agentSyncActiveChanged,
                        &AmbrelStore::agentSyncFolderFailedChanged, &AmbrelStore::agentProgressRecordsChanged,
                        &AmbrelStore::agentTaskLinksChanged, &AmbrelStore::badAgentReportsChanged,
                        &AmbrelStore::badAgentManifestsChanged,
                        &AmbrelStore::codexLocalProjectsChanged,
                        &AmbrelStore::codexScannedSessionCountChanged})
        connect(&store, signal, this, &AgentSettingsGroup::refresh);
    // Last, since refresh writes to the widgets made above. The watcher's text is still empty at
    // this point, so the first fill announces nothing.
    refresh();
}

void AgentSettingsGroup::refresh() {
    if (!m_store)
        return;
    const AmbrelStore& store = *m_store;
    PlainText::setText(m_tools, SettingsPresenter::agentToolsSummary(store.discoveredAgentTools()));
    {
        QSet<QUuid> todos;
        for (const QList<AmbrelTask>* list : {&store.tasks(), &store.deletedTasks()})
            for (const AmbrelTask& task : *list)
                todos.insert(task.id);
        const QStringList activity = SettingsPresenter::agentActivityLines(store.agentProgressRecords(), todos, 5);
        PlainText::setText(m_activity, activity.isEmpty() ? L(QStringLiteral("暂无")) : activity.join(u'\n'));
    }
    m_pickerRow->setVisible(!store.discoveredAgentTools().isEmpty());
    const QList<SettingsPresenter::AgentOption> options = SettingsPresenter::agentOptions(store.discoveredAgentTools());
    {
        // Clearing, filling and selecting all move the combo box's current index; its signals stay
        // blocked until the end of this scope, so none of that looks like a change to listeners.
        const QSignalBlocker blocker(m_picker);
        // The items are rebuilt only when the options differ, so an unrelated store change leaves
        // the box's list alone. The index is set every time, as the preferred agent can change
        // while the options stay the same.
        if (options != m_options) {
            m_options = options;
            m_picker->clear();
            for (const SettingsPresenter::AgentOption& option : m_options)
                m_picker->addItem(option.label, option.name);
        }
        m_picker->setCurrentIndex(SettingsPresenter::agentOptionIndex(m_options, store.preferredAgentName()));
    }
    // No value means no caption: the label is hidden and its text emptied.
    const std::optional<QString> codex =
        SettingsPresenter::codexCaption(int(store.codexLocalProjects().size()), store.codexScannedSessionCount());
    m_codexCaption->setVisible(codex.has_value());
    PlainText::setText(m_codexCaption, codex.value_or(QString()));
    PlainText::setText(m_folder, store.agentSyncFolder());
    const QString watcher = SettingsPresenter::watcherLabel(store.agentSyncActive(), store.agentSyncFolderState());
    // A folder that goes away while the settings are open is news; the same
    // state worded anew for another interface language is not.
    const qint64 language = AmbrelLanguage::shared().revision();
    // The label still holds the previous text here, so this test has to come before setText below.
    // If the text was worded at revision 3 and differs now, still at revision 3, the state itself
    // changed and is spoken; at revision 4 the new wording is shown silently.
    if (watcher != m_watcher->text() && !m_watcher->text().isEmpty() && isVisible() && language == m_wordedIn)
        AccessibleRole::announce(m_watcher, SettingsPresenter::watcherSpokenText(watcher));
    // Updated on every refresh, spoken or not, so that the next comparison is with the language of
    // the text now on screen.
    m_wordedIn = language;
    PlainText::setText(m_watcher, watcher);
    // Set along with the text, as the accessible name is the spoken form and not the visible
    // label.
    AccessibleRole::setName(m_watcher, SettingsPresenter::watcherSpokenText(watcher));
    PlainText::setText(m_reports,
                       SettingsPresenter::countText(QStringLiteral("%@ 份"), store.appliedAgentReportFileCount()));
    PlainText::setText(m_imported, SettingsPresenter::countText(QStringLiteral("%@ 条"), store.agentTaskLinks().size()));
    // However many files are bad, the list names the newest failures and
    // counts the rest; the few manifests an agent keeps come first.
    QStringList bad;
    for (const AgentTaskManifestParser::Failure& manifest : store.badAgentManifests())
        bad.append(SettingsPresenter::badManifestLine(manifest));
    bad += SettingsPresenter::badReportLines(store.badAgentReports());
    // Labels are added when there are too few and never removed, so a line that stays in use keeps
    // its widget, and with it the keyboard focus, across refreshes.
    while (m_badReportLines.size() < bad.size()) {
        QLabel* line = SettingsRows::caption(QString(), m_badReports);
        line->setObjectName(QStringLiteral("badReport"));
        line->setFocusPolicy(Qt::TabFocus);
        m_badReports->layout()->addWidget(line);
        m_badReportLines.append(line);
    }
    // Goes over the labels, not the bad files. After a drop from 3 bad files to 1, label 0 gets
    // the text while labels 1 and 2 are hidden; value(i) gives them an empty string past the end
    // of the list, where at(i) would be out of range.
    for (qsizetype i = 0; i < m_badReportLines.size(); ++i) {
        m_badReportLines.at(i)->setVisible(i < bad.size());
        PlainText::setText(m_badReportLines.at(i), bad.value(i));
    }
    m_badReports->setVisible(!bad.isEmpty());
    // The rescan line depends on the monitor's state and the bad reports too, so it is worded
    // again here, without an announcement.
    if (m_rescan)
        showRescanResult(false);
}

// With announce set, the line is for a rescan that has just ended: it uses the scan's own numbers
// and is written and spoken even if the words are the same as before. Without it, the line is only
// brought up to date.
void AgentSettingsGroup::showRescanResult(bool announce) {
    if (!m_store || !m_rescan)
        return;
    // A copy, so that the live count set below does not overwrite the stored scan. If the scan had
    // 2 unreadable files and one has been fixed since, the line says 1 while m_rescan still holds
    // 2.
    AgentSyncFolderMonitor::ScanSummary scan = m_rescan->second;
    // Later, the reports not read as they stand now: a file fixed since the
    // rescan is no longer counted.
    if (!announce)
        scan.unreadable = m_store->badAgentReports().size();
    const QString text = SettingsPresenter::rescanResult(m_rescan->first, m_store->agentSyncActive(), scan);
    // An unchanged text is not written again, which leaves the live status label untouched by
    // refreshes that do not concern it.
    if (!announce && text == m_rescanResult->text())
        return;
    PlainText::setText(m_rescanResult, text);
    m_rescanResult->show();
    if (announce)
        AccessibleRole::setStatusText(m_rescanResult, text, true);
}

void AgentSettingsGroup::openSyncFolder() {
    // A URL handed to the desktop's opener, never a shell command line; the
    // answer is not read.
    if (m_store)
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_store->agentSyncFolder()));
}
