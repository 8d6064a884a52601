#pragma once

#include "agent/AgentProgressRecord.h"
#include "views/components/ComponentPresenters.h"

#include <QWidget>

class QLabel;
class QPainter;

// An agent's latest progress on a task: status dot, sparkle and the
// percentage or status word, with the whole report line as tool tip.
class AgentProgressBadge final : public QWidget {
    Q_OBJECT
public:
    explicit AgentProgressBadge(const AgentProgressRecord& record, QWidget* parent = nullptr);
    void setRecord(const AgentProgressRecord& record);
    const AgentProgressPresenter::Look& look() const { return m_look; }
    QString shortText() const;

    // The same badge for views that paint their rows themselves.
    static QSize sizeFor(const AgentProgressPresenter::Look& look);
    static void paint(QPainter& painter, const QRect& rect, const AgentProgressPresenter::Look& look,
                      qreal devicePixelRatio);

private:
    class Dot;
    Dot* m_dot;
    QLabel* m_text;
    AgentProgressPresenter::Look m_look;
};
