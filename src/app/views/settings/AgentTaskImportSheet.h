#pragma once

#include "support/AmbrelSheet.h"
#include "views/settings/AgentImportPresenter.h"

#include <QPointer>
#include <QSet>
#include <optional>

class AmbrelStore;
class KeyedRowList;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// Lists the store's import candidates by agent, lets the user tick them and
// imports the ticked ones. Keeps only the selection and the last import's
// result; everything else is read from the store at every change.
class AgentTaskImportSheet final : public AmbrelSheet {
    Q_OBJECT
public:
    explicit AgentTaskImportSheet(AmbrelStore& store, QWidget* parent = nullptr);

    const QSet<QString>& selected() const { return m_selected; }
    std::optional<AgentImportPresenter::Feedback> feedback() const { return m_feedback; }
    AgentImportPresenter::Content content() const { return m_content; }

    // By the candidate's key (AgentTaskCandidate::key).
    void toggle(const QString& candidateKey);
    void selectAll();
    void importSelected();
    void rescan();

signals:
    // "完成": the owner dismisses the sheet.
    void doneRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showFeedback();

    QPointer<AmbrelStore> m_store;
    QSet<QString> m_selected;
    std::optional<AgentImportPresenter::Feedback> m_feedback;
    AgentImportPresenter::Content m_content = AgentImportPresenter::Content::empty;
    bool m_appeared = false;

    QLabel* m_subtitle;
    // The manifests left out, each with why: else the agent just vanishes.
    QLabel* m_badManifests;
    QPushButton* m_rescan;
    QProgressBar* m_rescanSpinner;
    QStackedWidget* m_pages;
    KeyedRowList* m_list;
    QLabel* m_resultLine;
    QLabel* m_failureLine;
    QWidget* m_resultRow;
    QWidget* m_failureRow;
    QPushButton* m_selectAll;
    QPushButton* m_import;
};
