#pragma once

#include "domain/AmbrelTask.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class AmbrelStore;
class KeyedRowList;
class QLabel;
class QTimer;
class QPushButton;
class TransparencyReadabilityNotice;

// The compact window's content: today's count, the first three of today's
// tasks, the storage status and the inbox count, and the composer line.
class CompactAmbrelView final : public QWidget {
    Q_OBJECT
public:
    explicit CompactAmbrelView(AmbrelStore& store, QWidget* parent = nullptr);
    void refresh();
    void setTransparencyPercent(int percent);

    KeyedRowList* taskRows() const { return m_taskRows; }
    QPushButton* moreLink() const { return m_moreLink; }
    QPushButton* inboxButton() const { return m_inboxButton; }
    QLabel* countLabel() const { return m_count; }
    TransparencyReadabilityNotice* readabilityNotice() const { return m_notice; }

signals:
    // Every control that leads elsewhere switches to the main window.
    void openFullRequested();
    void transparencyPercentRequested(int percent);

private:
    QWidget* makeTaskRow(const QString& key);
    void updateTaskRow(QWidget* row, const QString& key, int index);

    QPointer<AmbrelStore> m_store;
    QLabel* m_count;
    TransparencyReadabilityNotice* m_notice;
    QWidget* m_noticeDivider;
    QWidget* m_empty;
    KeyedRowList* m_taskRows;
    QPushButton* m_moreLink;
    QLabel* m_status;
    QLabel* m_statusIcon;
    QPushButton* m_inboxButton;
    QHash<QString, AmbrelTask> m_tasks;
    // Fires when the next shown todo passes its time, which no store change
    // tells: its row then says it is overdue, to the eye and the ear.
    QTimer* m_overdueTimer;
    int m_shownRows = 0;
};
