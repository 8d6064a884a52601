/*
 * Lays out, measures, draws and hit-tests the task rows that the list view shows. geometry() works
 * out the rectangle of each part of a row, and both paint() and partAt() call it afresh, so a
 * press lands on what was drawn. height() does the same sums without building rectangles and
 * remembers the result by task identifier for the current row width. A remembered height is
 * returned without reading the task's texts again, so a changed task has to go through forget()
 * first, as TaskListView::showRows() does. Any change to the sums in geometry() has to be made in
 * height() as well, or rows are given a height their content does not fit.
 */
#include "views/detail/TaskRowDelegate.h"

#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "views/components/AgentProgressBadge.h"
#include "views/components/ComponentPresenters.h"
#include "views/components/ComponentStyle.h"
#include "views/components/RecurrenceBadge.h"
#include "views/components/TextClamp.h"
#include "views/detail/DetailPresenters.h"
#include "views/detail/TaskListModel.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int horizontalInset = 16;
constexpr int verticalInset = 7;
constexpr int spacing = 10;
constexpr int iconSide = 18;
constexpr int blockSpacing = 3;

// Measuring and drawing both take their fonts from these two functions; a different font in one
// place would break lines elsewhere than they were counted.
QFont titleFont() { return AmbrelTheme::font(AmbrelTheme::TextStyle::body); }
QFont captionFont() { return AmbrelTheme::font(AmbrelTheme::TextStyle::caption); }

// Line count without building lines when the text plainly fits: most titles
// are one short line, and a 10,000-row list asks for every row's height.
int lineCount(const QString& text, const QFont& font, int width, int maxLines) {
    // No text is no line: the title's caller raises this to 1, while a note adds only its spacing.
    if (text.isEmpty())
        return 0;
    // A line break rules the shortcut out, since such a text can need two lines however narrow it
    // is.
    if (!text.contains(QLatin1Char('\n')) && QFontMetrics(font).horizontalAdvance(text) <= width)
        return 1;
    return int(TextClamp::lines(text, font, width, maxLines).lines.size());
}

} // namespace

TaskRowDelegate::TaskRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// The comparison comes before the move, which overwrites the old section and edit button. A new
// clock needs no check: height() counts the metadata as one line whatever it says.
void TaskRowDelegate::setContext(Context context) {
    const bool layoutChanges = context.section != m_context.section || context.editButton != m_context.editButton;
    m_context = std::move(context);
    if (layoutChanges)
        forgetAll();
}

// Swaps the remembered heights for those of the new width, so going back to a recent width
// measures nothing twice. From 300 to 400 and back to 300, the first call stores the heights under
// 300 and starts empty; the second takes them out again and stores those of 400.
void TaskRowDelegate::setRowWidth(int width) {
    if (width == m_rowWidth)
        return;
    QHash<QUuid, int> kept;
    for (qsizetype i = 0; i < m_heightsAtOtherWidths.size(); ++i)
        if (m_heightsAtOtherWidths.at(i).first == width) {
            kept = std::move(m_heightsAtOtherWidths[i].second);
            m_heightsAtOtherWidths.removeAt(i);
            break;
        }
    // Stored under the old width, so this has to come before m_rowWidth is set. Each call adds at
    // most one entry, so dropping the last one keeps the list at two.
    m_heightsAtOtherWidths.prepend({m_rowWidth, std::move(m_heights)});
    if (m_heightsAtOtherWidths.size() > 2)
        m_heightsAtOtherWidths.removeLast();
    m_rowWidth = width;
    m_heights = std::move(kept);
}

void TaskRowDelegate::forget(const QUuid& id) {
    m_heights.remove(id);
    // Otherwise a return to an earlier width would bring back the height of the task's former
    // text.
    for (auto& [width, heights] : m_heightsAtOtherWidths)
        heights.remove(id);
}

void TaskRowDelegate::forgetAll() {
    m_heights.clear();
    m_heightsAtOtherWidths.clear();
}

// One task fades at a time: a second call replaces the first. Only paint() reads this, and no
// repaint is asked for here.
void TaskRowDelegate::setFade(const QUuid& id, qreal opacity) {
    m_fadeID = id;
    m_fadeOpacity = opacity;
}

// A part that is not shown keeps its null rectangle, which is how partAt() and paint() know to
// skip it. The text runs down from the top of `rect`, while the trailing parts centre on the
// height `rect` has.
TaskRowDelegate::Geometry TaskRowDelegate::geometry(const AmbrelTask& task, const QRect& rect) const {
    Geometry g;
    const QRect content = rect.adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    // Trailing parts, from the right edge inwards.
    int right = content.right() + 1;
    // Each part placed moves `right` inwards by its width and the spacing, so the order of the
    // calls below is the order on screen: the edit button outermost, the agent badge nearest the
    // text.
    const auto placeTrailing = [&](QSize size) {
        const QRect placed(right - size.width(), content.center().y() - size.height() / 2 + 1, size.width(),
                           size.height());
        right = placed.left() - spacing;
        return placed;
    };
    if (m_context.editButton && TaskListPresenter::showsEditButton(m_context.section))
        g.edit = placeTrailing({iconSide, iconSide});
    if (task.priority == TaskPriority::high)
        g.priority = placeTrailing({14, iconSide});
    if (const auto label = RecurrenceBadgePresenter::label(task))
        g.recurrence = placeTrailing(BadgeCapsule::sizeFor(*label, QStringLiteral("repeat"),
                                                           RecurrenceBadge::capsuleStyle()));
    if (TaskListPresenter::showsAgentBadge(task) && m_context.progress)
        if (const auto record = m_context.progress(task.id))
            g.agentBadge = placeTrailing(AgentProgressBadge::sizeFor(AgentProgressPresenter::look(*record)));

    const int left = content.left() + iconSide + spacing;
    // In a row 400 wide with an edit button and a priority mark, `right` goes from 384 to 356 to
    // 332 and `left` is 44, which leaves 288 for the text.
    const int width = qMax(40, right - left);
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics captionMetrics(captionFont());
    g.titleLines = TextClamp::lines(task.title, titleFont(), width, 2).lines;
    // An empty title still takes one line, as qMax(1, ...) has it in height().
    if (g.titleLines.isEmpty())
        g.titleLines << QString();
    int y = content.top();
    g.title = QRect(left, y, width, int(g.titleLines.size()) * titleMetrics.lineSpacing());
    y = g.title.bottom() + 1 + blockSpacing;
    // The note is dereferenced without a check of its own, so showsNote() may be true only for a
    // task that has one.
    if (TaskListPresenter::showsNote(task)) {
        g.noteLines = TextClamp::lines(*task.note, captionFont(), width, 2).lines;
        g.note = QRect(left, y, width, int(g.noteLines.size()) * captionMetrics.lineSpacing());
        y = g.note.bottom() + 1 + blockSpacing;
    }
    const QStringList meta = TextClamp::lines(
        TaskListPresenter::metadata(task, m_context.now ? m_context.now() : QDateTime::currentDateTimeUtc()),
        captionFont(), width, 1).lines;
    // Without metadata this is an empty string, but the line keeps its room, so the row's height
    // does not depend on the clock.
    g.metadataLine = meta.value(0);
    g.metadata = QRect(left, y, width, captionMetrics.lineSpacing());
    // Title and metadata are the first and last lines, so their union covers the note and the gaps
    // too.
    g.titleBlock = g.title.united(g.metadata);
    const int blockHeight = g.metadata.bottom() + 1 - content.top();
    g.height = qMax(blockHeight, iconSide) + 2 * verticalInset;
    // The lifecycle button centres on the row as it will be drawn.
    g.lifecycle = QRect(content.left(), rect.top() + (g.height - iconSide) / 2, iconSide, iconSide);
    return g;
}

// One title line and one metadata line, no note: height() never gives less. The view uses it for
// rows not yet measured.
int TaskRowDelegate::minimumHeight() const {
    const int block = QFontMetrics(titleFont()).lineSpacing() + blockSpacing + QFontMetrics(captionFont()).lineSpacing();
    return qMax(block, iconSide) + 2 * verticalInset;
}

int TaskRowDelegate::height(const AmbrelTask& task) const {
    if (const auto found = m_heights.constFind(task.id); found != m_heights.constEnd())
        return *found;
    // Same sums as geometry(), with line counts only.
    int trailing = 0;
    if (m_context.editButton && TaskListPresenter::showsEditButton(m_context.section))
        trailing += iconSide + spacing;
    // The 14 is the width geometry() gives the priority mark; the two have to change together.
    if (task.priority == TaskPriority::high)
        trailing += 14 + spacing;
    if (const auto label = RecurrenceBadgePresenter::label(task))
        trailing += BadgeCapsule::sizeFor(*label, QStringLiteral("repeat"), RecurrenceBadge::capsuleStyle()).width() +
                    spacing;
    if (TaskListPresenter::showsAgentBadge(task) && m_context.progress)
        if (const auto record = m_context.progress(task.id))
            trailing += AgentProgressBadge::sizeFor(AgentProgressPresenter::look(*record)).width() + spacing;
    // Comes to the same as geometry() for a row of m_rowWidth: 400 - 32 - 18 - 10 leaves 340, and
    // an edit button (28) and a priority mark (24) bring it to 288.
    const int width = qMax(40, m_rowWidth - 2 * horizontalInset - iconSide - spacing - trailing);
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics captionMetrics(captionFont());
    // With line spacings of 16 and 13, a two-line title gives 35, a one-line note brings it to 51
    // and the metadata to 64; with the insets the row is 78 high.
    int block = qMax(1, lineCount(task.title, titleFont(), width, 2)) * titleMetrics.lineSpacing() + blockSpacing;
    if (TaskListPresenter::showsNote(task))
        block += lineCount(*task.note, captionFont(), width, 2) * captionMetrics.lineSpacing() + blockSpacing;
    block += captionMetrics.lineSpacing();
    const int height = qMax(block, iconSide) + 2 * verticalInset;
    m_heights.insert(task.id, height);
    return height;
}

// The order matters where areas overlap: the title block contains the title and the note, so it is
// asked last and answers only for what they leave.
TaskRowDelegate::Part TaskRowDelegate::partAt(const AmbrelTask& task, const QRect& rect, const QPoint& point) const {
    const Geometry g = geometry(task, rect);
    // The button's hit area is a little larger than its symbol.
    if (g.lifecycle.adjusted(-4, -4, 4, 4).contains(point))
        return Part::lifecycle;
    // The null check has to come first: widened by 4 on each side, a null rectangle would become a
    // real square at the viewport's origin.
    if (!g.edit.isNull() && g.edit.adjusted(-4, -4, 4, 4).contains(point))
        return Part::edit;
    if (!g.agentBadge.isNull() && g.agentBadge.contains(point))
        return Part::agentBadge;
    if (!g.recurrence.isNull() && g.recurrence.contains(point))
        return Part::recurrence;
    if (!g.priority.isNull() && g.priority.contains(point))
        return Part::priority;
    if (g.title.contains(point))
        return Part::title;
    if (!g.note.isNull() && g.note.contains(point))
        return Part::note;
    // The whole block takes the press, the gaps between its lines included.
    if (g.titleBlock.contains(point))
        return Part::metadata;
    return Part::none;
}

// An empty string means no tooltip, and the view then hides the one showing. The badge texts are
// looked up again here, so a record gone since the layout gives none.
QString TaskRowDelegate::toolTip(const AmbrelTask& task, Part part) const {
    switch (part) {
    case Part::lifecycle: return TaskListPresenter::lifecycle(m_context.section, task).help;
    case Part::title: return task.title;
    case Part::note: return task.note.value_or(QString());
    case Part::agentBadge:
        if (m_context.progress)
            if (const auto record = m_context.progress(task.id))
                return AgentProgressPresenter::look(*record).tooltip;
        return {};
    case Part::recurrence:
        if (const auto label = RecurrenceBadgePresenter::label(task))
            return RecurrenceBadgePresenter::help(*label);
        return {};
    case Part::edit: return {};
    default: return {};
    }
}

// Points at the task in the model's own source, so it is good only until the list changes. Null
// for an index of another model or a row out of range.
const AmbrelTask* TaskRowDelegate::taskOf(const QModelIndex& index) const {
    const auto* model = qobject_cast<const TaskListModel*>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->rowCount())
        return nullptr;
    return &model->task(index.row());
}

// Answers for the width set by setRowWidth(), not for the option's rectangle, and shares the
// heights remembered by height().
QSize TaskRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = qobject_cast<const TaskListModel*>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->rowCount())
        return {m_rowWidth, 0};
    return {m_rowWidth, height(model->task(index.row()))};
}

void TaskRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const AmbrelTask* task = taskOf(index);
    if (!task)
        return;
    const Geometry g = geometry(*task, option.rect);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The keyboard's current row shows a soft band while the list has focus.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Active)) {
        QPainterPath band;
        band.addRoundedRect(QRectF(option.rect.adjusted(6, 1, -6, -1)), 6, 6);
        painter->fillPath(band, AmbrelTheme::color(AmbrelTheme::Color::quaternaryFill));
    }

    const TaskListPresenter::Lifecycle lifecycle = TaskListPresenter::lifecycle(m_context.section, *task);
    // The inner save and restore keep the fade to the lifecycle symbol; the texts and badges stay
    // opaque.
    painter->save();
    if (task->id == m_fadeID)
        painter->setOpacity(m_fadeOpacity);
    painter->drawPixmap(g.lifecycle.topLeft(), AmbrelIcons::pixmap(lifecycle.image, SystemColors::color(lifecycle.color),
                                                                   iconSide, dpr));
    painter->restore();

    const QColor primary = AmbrelTheme::color(AmbrelTheme::Color::primaryText);
    const QColor secondary = ComponentStyle::secondary();
    const auto drawLines = [&](const QStringList& lines, const QRect& box, const QFont& font, const QColor& color) {
        painter->setFont(font);
        painter->setPen(color);
        const QFontMetrics metrics(font);
        // drawText() takes the baseline, not the top, hence the ascent. The lines come already
        // broken and step by the same line spacing geometry() counted.
        int y = box.top() + metrics.ascent();
        for (const QString& line : lines) {
            painter->drawText(QPoint(box.left(), y), line);
            y += metrics.lineSpacing();
        }
    };
    drawLines(g.titleLines, g.title, titleFont(), primary);
    if (!g.note.isNull())
        drawLines(g.noteLines, g.note, captionFont(), secondary);
    drawLines({g.metadataLine}, g.metadata, captionFont(), secondary);

    if (!g.agentBadge.isNull() && m_context.progress)
        if (const auto record = m_context.progress(task->id))
            AgentProgressBadge::paint(*painter, g.agentBadge, AgentProgressPresenter::look(*record), dpr);
    if (!g.recurrence.isNull())
        if (const auto label = RecurrenceBadgePresenter::label(*task))
            BadgeCapsule::paint(*painter, g.recurrence, *label, QStringLiteral("repeat"),
                                RecurrenceBadge::capsuleStyle(), dpr);
    // The symbol is 18 wide in a slot of 14, so it starts 2 to the left and overhangs equally on
    // both sides.
    if (!g.priority.isNull())
        painter->drawPixmap(g.priority.left() - 2, g.priority.top(),
                            AmbrelIcons::pixmap(QStringLiteral("exclamationmark"),
                                                SystemColors::color(SystemColor::orange), iconSide, dpr));
    if (!g.edit.isNull())
        painter->drawPixmap(g.edit.topLeft(), AmbrelIcons::pixmap(QStringLiteral("pencil"), secondary, 15, dpr));

    // Hairline between rows, from where the text starts.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The last row has no neighbour below and gets no line.
    if (view && index.row() + 1 < index.model()->rowCount()) {
        painter->setPen(AmbrelTheme::color(AmbrelTheme::Color::separator));
        // bottom() is the last pixel row inside the rectangle; the added half centres the line on
        // it, so antialiasing does not spread it over two.
        const int y = option.rect.bottom();
        painter->drawLine(QPointF(g.title.left(), y + 0.5), QPointF(option.rect.right() - horizontalInset, y + 0.5));
    }
    painter->restore();
}
