#pragma once

#include "agent/AgentProgressRecord.h"
#include "domain/AmbrelTask.h"
#include "models/AmbrelSection.h"

#include <QHash>
#include <QList>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <utility>

// Paints a task row the way the list shows it (lifecycle button, title block,
// badges, edit button) and answers which part a point falls on, so the list
// needs no widgets per row.
class TaskRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Part { none, lifecycle, title, note, metadata, agentBadge, recurrence, priority, edit };

    struct Context {
        AmbrelSection section = AmbrelSection::today;
        std::function<std::optional<AgentProgressRecord>(const QUuid&)> progress;
        // The moment that decides which day is today; the machine's clock without one.
        std::function<QDateTime()> now;
        bool editButton = false;
    };

    // Where each part of a row lies, for a row rectangle.
    struct Geometry {
        QRect lifecycle;
        QRect titleBlock;
        QRect title;
        QRect note;
        QRect metadata;
        QRect agentBadge;
        QRect recurrence;
        QRect priority;
        QRect edit;
        QStringList titleLines;
        QStringList noteLines;
        QString metadataLine;
        int height = 0;
    };

    explicit TaskRowDelegate(QObject* parent = nullptr);

    void setContext(Context context);
    const Context& context() const { return m_context; }
    // The list's width decides the title's lines and so a row's height.
    void setRowWidth(int width);
    int rowWidth() const { return m_rowWidth; }
    // Drops remembered heights (a task changed, or all of them).
    void forget(const QUuid& id);
    bool knowsAnyHeight() const { return !m_heights.isEmpty() || !m_heightsAtOtherWidths.isEmpty(); }
    // The height measured for the task, without reading it; 0 when not measured.
    int knownHeight(const QUuid& id) const { return m_heights.value(id, 0); }
    bool knowsHeight(const QUuid& id) const { return knownHeight(id) > 0; }
    // No row is shorter: one line of title and one of metadata.
    int minimumHeight() const;
    // The row's height at the row width, measured once and then remembered.
    int height(const AmbrelTask& task) const;
    void forgetAll();
    // Lifecycle symbols of the row being faded in after its own press.
    void setFade(const QUuid& id, qreal opacity);

    Geometry geometry(const AmbrelTask& task, const QRect& rect) const;
    Part partAt(const AmbrelTask& task, const QRect& rect, const QPoint& point) const;
    // The tool tip of a part (plain text, not yet escaped); empty for none.
    QString toolTip(const AmbrelTask& task, Part part) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const AmbrelTask* taskOf(const QModelIndex& index) const;

    Context m_context;
    int m_rowWidth = 600;
    mutable QHash<QUuid, int> m_heights; // at m_rowWidth
    // Heights at the widths used before: a list that is hidden and shown
    // again can pass through another width on its way back.
    QList<std::pair<int, QHash<QUuid, int>>> m_heightsAtOtherWidths;
    QUuid m_fadeID;
    qreal m_fadeOpacity = 1.0;
};
