#pragma once

#include "views/settings/AgentTaskImportSheet.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class AgentSettingsGroup;
class AmbrelStore;
class ModelAPISettingsGroup;
class QLabel;
class QScrollArea;
class QSlider;
class Settings;

// The settings form: language, widget appearance, automatic organising, the
// model endpoint, agents and reminders. It keeps only the model form's
// drafts; the window builds a new one at every change of language.
class AmbrelSettingsView final : public QWidget {
    Q_OBJECT
public:
    AmbrelSettingsView(AmbrelStore& store, std::shared_ptr<Settings> settings, QWidget* parent = nullptr);

    ModelAPISettingsGroup* modelAPIGroup() const { return m_modelAPI; }
    AgentSettingsGroup* agentGroup() const { return m_agents; }
    AgentTaskImportSheet* agentTaskSheet() const { return m_sheet; }
    int transparencyPercent() const;
    void setTransparencyPercent(int percent);
    void showAgentTaskSheet();
    QScrollArea* scrollArea() const { return m_scroll; }
    // The form's 560 by 560 and the margins around it.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* languageGroup();
    QWidget* appearanceGroup();
    QWidget* organizingGroup();
    void refreshOrganizing();

    QPointer<AmbrelStore> m_store;
    std::shared_ptr<Settings> m_settings;
    QScrollArea* m_scroll = nullptr;
    QSlider* m_transparency = nullptr;
    QLabel* m_transparencyText = nullptr;
    QWidget* m_localCodexSwitch = nullptr;
    QWidget* m_memorySwitch = nullptr;
    QLabel* m_localCodexStatus = nullptr;
    ModelAPISettingsGroup* m_modelAPI = nullptr;
    AgentSettingsGroup* m_agents = nullptr;
    QPointer<AgentTaskImportSheet> m_sheet;
};
