#pragma once

#include "agent/AgentTaskCandidate.h"

#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class LineClampedLabel;
class QLabel;
class QProgressBar;
class StatusPill;

// One import candidate: tick box (or the imported mark), title, facts,
// progress for running work and the status pill. It keeps no selection of
// its own: a tick asks the sheet through toggled().
class CandidateRow final : public QWidget {
    Q_OBJECT
public:
    CandidateRow(const AgentTaskCandidate& candidate, bool alreadyImported, bool isSelected, QWidget* parent = nullptr);
    void update(const AgentTaskCandidate& candidate, bool alreadyImported, bool isSelected);

    bool alreadyImported() const { return m_alreadyImported; }
    QCheckBox* tickBox() const { return m_tick; }
    LineClampedLabel* titleLabel() const { return m_title; }
    LineClampedLabel* detailLabel() const { return m_detail; }

signals:
    void toggled();

private:
    bool m_alreadyImported = false;
    QCheckBox* m_tick;
    QLabel* m_importedMark;
    LineClampedLabel* m_title;
    QWidget* m_projectFact;
    QLabel* m_projectText;
    QLabel* m_timeText;
    LineClampedLabel* m_detail;
    QWidget* m_progressRow;
    QProgressBar* m_progress;
    QLabel* m_progressLabel;
    StatusPill* m_pill;
};
