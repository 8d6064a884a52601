#pragma once

#include "agent/AgentProgressRecord.h"
#include "agent/AgentProgressReportParser.h"
#include "agent/AgentSyncFolderMonitor.h"
#include "agent/AgentTaskManifestParser.h"
#include "agent/DiscoveredAgentTool.h"
#include "engines/ModelAPIProviderKind.h"
#include "support/BackgroundTransparency.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <QString>
#include <QStringList>
#include <optional>

class Settings;

// What the settings form shows, as plain values: the form's widgets render
// these and forward the user's actions to the store.
namespace SettingsPresenter {

inline constexpr int defaultTransparencyPercent = BackgroundTransparency::defaultPercent;

// The stored transparency, clamped to the slider's 0-100; an absent or
// unreadable value reads as the default and is not written.
int transparencyPercent(const Settings& settings);
// Writes the value; an open compact window follows at once.
void setTransparencyPercent(Settings& settings, int percent);
QString percentText(int percent);

// The tools row: "未发现", or the display names joined by " · ".
QString agentToolsSummary(const QList<DiscoveredAgentTool>& tools);

struct AgentOption {
    QString name;  // what the picker stores
    QString label; // what it shows
    friend bool operator==(const AgentOption&, const AgentOption&) = default;
};
// One option per tool, in discovery order; an app-only tool carries the app marker.
QList<AgentOption> agentOptions(const QList<DiscoveredAgentTool>& tools);
// The picker's row for the preferred tool; -1 (no selection) when none or unknown.
int agentOptionIndex(const QList<AgentOption>& options, const std::optional<QString>& preferred);

// Shown only once a scan read at least one session.
std::optional<QString> codexCaption(int projectCount, int sessionCount);
// A started monitor whose folder could not be created or watched, or went
// away, is not running, and the label says why.
QString watcherLabel(bool active, AgentSyncFolderMonitor::FolderState state);
// One line per report file that could not be read, naming the file and why;
// the name and anything else from the file cannot reorder the line.
QString badReportLine(const QString& fileName, const AgentProgressReportError& error);
QString badReportLine(const AgentSyncFolderMonitor::UnreadFile& file);
// The same for a task manifest left out of the import sheet.
QString badManifestLine(const AgentTaskManifestParser::Failure& failure);
// The list names this many files; a line counts the rest.
inline constexpr int badReportsListed = 20;
std::optional<QString> moreBadReportsLine(qsizetype badCount);
// The lines of the list for files in the order they failed: the newest
// failures first, then the count of the older ones left out.
QStringList badReportLines(const QList<AgentSyncFolderMonitor::UnreadFile>& files);
// The watcher's row as one text, for a screen reader that reaches it alone.
QString watcherSpokenText(const QString& watcherLabel);
// What the settings' rescan found: the tools, then the folder's scan, or
// why the folder was not read.
QString rescanResult(qsizetype toolCount, bool active, const AgentSyncFolderMonitor::ScanSummary& scan);
// With AMBREL_LANGUAGE set (`environment`), a choice made here lasts only
// until the next start: said under the picker.
std::optional<QString> languageOverrideNote(const std::optional<QString>& environment);
// Agent reports kept without a todo (none named, or one this data set does
// not hold), the newest `limit` first, one line each, then how many more.
QStringList agentActivityLines(const QList<AgentProgressRecord>& records, const QSet<QUuid>& todos, int limit);
// A count inside a text: plain digits, never grouped.
QString countText(const QString& key, qsizetype count);
// The notification-settings button is offered only while reminders are off.
bool offersNotificationSettings(const QString& permissionLabel);

// Save needs a base URL and a model that are not blank.
bool canSaveModelAPI(const QString& baseURL, const QString& model);
QString apiKeyPlaceholder(bool hasStoredKey);
QString providerKindLabel(ModelAPIProviderKind kind);

} // namespace SettingsPresenter
