#include "support/LazyRowColumn.h"

#include "support/AccessibleEvents.h"
#include "support/AccessibleRole.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QElapsedTimer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace {

// A widget's height at `width` from its current contents. Layouts cache
// sizes until they are activated, which a hidden widget never is, so every
// cache inside is dropped first; children that were never shown count as
// shown, as they will be once the row is.
int freshHeight(QWidget* row, int width) {
    row->ensurePolished();
    const QList<QWidget*> inside = row->findChildren<QWidget*>();
    for (QWidget* child : inside) {
        // Menus and other windows a row owns stay as they are.
        if (child->window() != row->window())
            continue;
        if (child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->setVisible(true);
        child->updateGeometry();
    }
    // Nested layouts too: each keeps its own height for width, and a child
    // hidden or shown for the last contents invalidates only the top one.
    for (QLayout* layout : row->findChildren<QLayout*>())
        layout->invalidate();
    if (row->layout())
        row->layout()->invalidate();
    const int height = row->heightForWidth(width);
    return height >= 0 ? height : row->sizeHint().height();
}

} // namespace

LazyRowColumn::LazyRowColumn(Factory factory, Updater updater, QWidget* parent)
    : QWidget(parent), m_factory(std::move(factory)), m_updater(std::move(updater)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LazyRowColumn::setKeys(const QStringList& keys) { setKeys(keys, QSet<QString>(keys.begin(), keys.end())); }

void LazyRowColumn::setKeys(const QStringList& keys, const QSet<QString>& changed) {
    // The very keys of the last call: no row moved, only the changed ones
    // are updated and measured again.
    if (keys.isSharedWith(m_keys) && !keys.isEmpty()) {
        for (const QString& key : changed) {
            const int at = m_index.value(key, -1);
            if (at < 0)
                continue;
            if (QWidget* row = m_rows.value(key))
                m_updater(row, key, at);
            for (Measure& measure : m_measures)
                if (at < measure.heights.size() && measure.heights.at(at) >= 0) {
                    measure.heights[at] = -1;
                    ++measure.unmeasured;
                    measure.topsValid = false;
                }
        }
        if (!changed.isEmpty()) {
            updateGeometry();
            place();
        }
        return;
    }
    QStringList unique;
    QHash<QString, int> index;
    index.reserve(keys.size());
    for (const QString& key : keys)
        if (!index.contains(key)) {
            index.insert(key, int(unique.size()));
            unique.append(key);
        }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (index.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }
    // Heights carry over for rows that are neither changed nor moved.
    QList<int> from(unique.size(), -1);
    bool geometryChanged = unique.size() != m_keys.size();
    for (int at = 0; at < unique.size(); ++at) {
        const QString& key = unique.at(at);
        const int before = m_index.value(key, -1);
        if (before == at && !changed.contains(key)) {
            from[at] = before;
            continue;
        }
        geometryChanged = true;
        if (QWidget* row = m_rows.value(key))
            m_updater(row, key, at);
    }
    for (Measure& measure : m_measures) {
        QList<int> heights(unique.size(), -1);
        int unmeasured = 0;
        for (int at = 0; at < unique.size(); ++at) {
            if (from.at(at) >= 0 && from.at(at) < measure.heights.size())
                heights[at] = measure.heights.at(from.at(at));
            unmeasured += heights.at(at) < 0;
        }
        measure.heights = heights;
        measure.unmeasured = unmeasured;
        measure.topsValid = false;
    }
    // Kept as given when nothing repeats, so the same list again is known at once.
    m_keys = unique.size() == keys.size() ? keys : unique;
    m_index = index;
    if (geometryChanged)
        updateGeometry();
    place();
}

QWidget* LazyRowColumn::prototype() const {
    if (!m_prototype && !m_keys.isEmpty()) {
        m_prototype = m_factory(m_keys.first());
        m_prototype->setParent(const_cast<LazyRowColumn*>(this));
        // Only measured: never shown, focused or announced.
        m_prototype->hide();
        AccessibleRole::setSilent(m_prototype);
    }
    return m_prototype;
}

LazyRowColumn::Measure& LazyRowColumn::measure(int width) const {
    width = qMax(1, width);
    qsizetype found = -1;
    for (qsizetype i = 0; i < m_measures.size() && found < 0; ++i)
        if (m_measures.at(i).width == width)
            found = i;
    if (found < 0) {
        Measure fresh;
        fresh.width = width;
        m_measures.prepend(fresh);
        if (m_measures.size() > 3)
            m_measures.removeLast();
    } else if (found > 0) {
        m_measures.move(found, 0);
    }
    Measure& m = m_measures.first();
    if (m.heights.size() != m_keys.size()) {
        m.heights = QList<int>(m_keys.size(), -1);
        m.unmeasured = int(m_keys.size());
        m.topsValid = false;
    }
    if (m_keys.size() <= measuredAtOnce) {
        for (int at = 0; at < m_keys.size(); ++at)
            measureRow(m, at);
    } else if (m.estimate < 0) {
        // Rows of one kind are mostly alike: the first measured one stands
        // in for the others until they are measured.
        int sum = 0;
        int known = 0;
        for (const int height : std::as_const(m.heights))
            if (height >= 0) {
                sum += height;
                ++known;
            }
        if (known == 0) {
            measureRow(m, 0);
            sum = m.heights.at(0);
            known = 1;
        }
        m.estimate = qRound(double(sum) / known);
        m.topsValid = false;
    }
    if (!m.topsValid) {
        m.tops.resize(m_keys.size() + 1);
        int y = 0;
        for (int at = 0; at < m_keys.size(); ++at) {
            m.tops[at] = y;
            y += m.height(at);
        }
        m.tops[m_keys.size()] = y;
        m.topsValid = true;
    }
    return m;
}

bool LazyRowColumn::measureRow(Measure& m, int at) const {
    if (m.heights.at(at) >= 0)
        return false;
    // Built rows too: measuring one on screen would make it lay out again.
    QWidget* row = prototype();
    m_updater(row, m_keys.at(at), at);
    m.heights[at] = freshHeight(row, m.width);
    --m.unmeasured;
    m.topsValid = false;
    return true;
}

bool LazyRowColumn::isMeasured() const {
    return m_keys.isEmpty() || measure(width()).unmeasured == 0;
}

int LazyRowColumn::heightForWidth(int width) const {
    if (m_keys.isEmpty())
        return 0;
    return measure(width).tops.last();
}

QSize LazyRowColumn::sizeHint() const {
    QWidget* model = m_keys.isEmpty() ? nullptr : prototype();
    if (!model)
        return {0, 0};
    // The last measured height, else a guess from the spare row: layouts ask
    // for hints at widths the column never gets, and measuring every row
    // there would cost as much as the real thing. Its true height comes
    // from heightForWidth().
    const QSize hint = model->sizeHint();
    if (const Measure* m = current())
        return {hint.width(), m->tops.last()};
    return {hint.width(), int(hint.height() * m_keys.size())};
}

const LazyRowColumn::Measure* LazyRowColumn::current() const {
    if (m_measures.isEmpty())
        return nullptr;
    const Measure& m = m_measures.first();
    return m.topsValid && m.tops.size() == m_keys.size() + 1 ? &m : nullptr;
}

QSize LazyRowColumn::minimumSizeHint() const {
    QWidget* model = m_keys.isEmpty() ? nullptr : prototype();
    return {model ? model->minimumSizeHint().width() : 0, 0};
}

QRect LazyRowColumn::rowRect(const QString& key) {
    const int at = m_index.value(key, -1);
    if (at < 0)
        return {};
    Measure& m = measure(width());
    if (measureRow(m, at)) {
        measure(width());
        followAnchor();
    }
    return {0, m.tops.at(at), width(), m.heights.at(at)};
}

QWidget* LazyRowColumn::build(int at) {
    const QString& key = m_keys.at(at);
    Measure& m = measure(width());
    if (measureRow(m, at)) {
        measure(width());
        followAnchor();
    }
    QWidget* row = m_factory(key);
    row->setParent(this);
    m_rows.insert(key, row);
    m_updater(row, key, at);
    // The spare row measured this key with the same contents.
    row->setGeometry(0, m.tops.at(at), width(), m.heights.at(at));
    AccessibleEvents::showAsOne(row);
    row->show();
    return row;
}

QWidget* LazyRowColumn::ensureRow(const QString& key) {
    if (QWidget* row = m_rows.value(key))
        return row;
    const int at = m_index.value(key, -1);
    return at < 0 ? nullptr : build(at);
}

void LazyRowColumn::watchScrollArea() {
    if (m_viewport)
        return;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
            m_viewport = area->viewport();
            m_viewport->installEventFilter(this);
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
                // Moved by someone else (a scroll, the keyboard bringing a
                // row into view): rows measured now keep the row at the new
                // top, not the one the view left, and nothing is owed.
                if (!m_payingScroll) {
                    m_owedScroll = 0;
                    recordAnchor();
                }
                place();
            });
            connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { payOwedScroll(false); });
            return;
        }
}

std::pair<int, int> LazyRowColumn::band(const Measure& m) const {
    // What the scroll area shows of the column, and as much again above and below.
    QRect shown = rect();
    if (m_viewport) {
        // Where the view stands once it has followed the rows measured above it.
        const QRect seen(mapFrom(m_viewport, QPoint(0, 0)) + QPoint(0, m_owedScroll), m_viewport->size());
        shown = seen.adjusted(0, -seen.height(), 0, seen.height()) & rect();
    }
    if (shown.isEmpty() || m_keys.isEmpty())
        return {0, -1};
    // Rows [first, last] meet the band; tops ascend.
    const int first = qMax(0, int(std::upper_bound(m.tops.begin(), m.tops.end() - 1, shown.top()) - m.tops.begin()) - 1);
    const int last = int(std::lower_bound(m.tops.begin(), m.tops.end() - 1, shown.bottom() + 1) - m.tops.begin()) - 1;
    return {first, qMin(last, int(m_keys.size()) - 1)};
}

int LazyRowColumn::viewTop() const { return m_viewport ? mapFrom(m_viewport, QPoint(0, 0)).y() : 0; }

void LazyRowColumn::recordAnchor() {
    // While the view still owes a scroll, it follows the same row.
    if (m_owedScroll != 0)
        return;
    // Only a view that starts inside the column holds on to a row: above
    // it, the page's own parts decide what shows.
    m_anchor = {-1, 0};
    const int top = viewTop();
    if (!m_viewport || m_keys.isEmpty() || top <= 0)
        return;
    const Measure& m = measure(width());
    const int at = qMin(int(m_keys.size()) - 1,
                        qMax(0, int(std::upper_bound(m.tops.begin(), m.tops.end() - 1, top) - m.tops.begin()) - 1));
    m_anchor = {at, top - m.tops.at(at)};
}

void LazyRowColumn::followAnchor() {
    updateGeometry();
    if (m_anchor.first < 0 || m_anchor.first >= m_keys.size())
        return;
    // Rows measured above the one at the top of the view, or a new width,
    // would move it; the view follows it instead, as soon as the scroll
    // area has taken the column's new height in.
    const Measure& m = measure(width());
    m_owedScroll = m.tops.at(m_anchor.first) + m_anchor.second - viewTop();
    payOwedScroll(false);
}

void LazyRowColumn::payOwedScroll(bool evenIfShort) {
    auto* area = m_viewport ? qobject_cast<QAbstractScrollArea*>(m_viewport->parentWidget()) : nullptr;
    if (m_owedScroll == 0 || !area) {
        m_owedScroll = 0;
        return;
    }
    QScrollBar* bar = area->verticalScrollBar();
    const int target = bar->value() + m_owedScroll;
    if (!evenIfShort && (target < bar->minimum() || target > bar->maximum()))
        return;
    m_owedScroll = 0;
    m_payingScroll = true;
    bar->setValue(target);
    m_payingScroll = false;
}

void LazyRowColumn::place() {
    if (!isVisible() || width() <= 0)
        return;
    watchScrollArea();
    Measure& m = measure(width());
    // Rows about to be shown get their exact heights first, which can move
    // the band: a few rounds settle it.
    auto [first, last] = band(m);
    for (int round = 0; round < 8; ++round) {
        bool measured = false;
        for (int at = first; at <= last; ++at)
            measured |= measureRow(m, at);
        if (!measured)
            break;
        measure(width());
        followAnchor();
        std::tie(first, last) = band(m);
    }
    QWidget* focus = QApplication::focusWidget();
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        const int at = m_index.value(it.key());
        // A row that holds the focus stays, wherever it went.
        if ((at >= first && at <= last) || (focus && it.value()->isAncestorOf(focus))) {
            ++it;
            continue;
        }
        it.value()->hide();
        it.value()->deleteLater();
        it = m_rows.erase(it);
    }
    for (int at = first; at <= last; ++at)
        if (!m_rows.contains(m_keys.at(at)))
            build(at);
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const int at = m_index.value(it.key());
        measureRow(m, at);
        const QRect place(0, measure(width()).tops.at(at), width(), m.heights.at(at));
        if (it.value()->geometry() != place)
            it.value()->setGeometry(place);
    }
    recordAnchor();
    scheduleFill();
}

void LazyRowColumn::scheduleFill() {
    if (m_fillQueued || !isVisible() || m_keys.isEmpty() || measure(width()).unmeasured == 0)
        return;
    m_fillQueued = true;
    // Short slices with as long a pause between: typing and scrolling
    // meanwhile wait for one slice at most.
    QTimer::singleShot(fillIntervalMilliseconds, this, [this] {
        m_fillQueued = false;
        fillSlice();
    });
}

void LazyRowColumn::fillSlice() {
    if (!isVisible() || width() <= 0)
        return;
    constexpr qint64 sliceNanoseconds = 4'000'000;
    Measure& m = measure(width());
    QElapsedTimer clock;
    clock.start();
    for (int at = 0; at < m_keys.size() && m.unmeasured > 0 && clock.nsecsElapsed() < sliceNanoseconds; ++at)
        measureRow(m, at);
    measure(width());
    followAnchor();
    place();
}

bool LazyRowColumn::event(QEvent* event) {
    // A row that grew or shrank by itself is measured again.
    if (event->type() == QEvent::LayoutRequest && !m_measures.isEmpty() && m_measures.first().width == width()) {
        Measure& m = m_measures.first();
        const int total = m.topsValid ? m.tops.last() : -1;
        bool changed = false;
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            const int at = m_index.value(it.key());
            // As measured: rows without a height for width go by their size hint.
            int now = it.value()->heightForWidth(width());
            if (now < 0)
                now = it.value()->sizeHint().height();
            if (at < m.heights.size() && m.heights.at(at) >= 0 && now != m.heights.at(at)) {
                for (Measure& each : m_measures)
                    if (at < each.heights.size() && each.heights.at(at) >= 0) {
                        each.heights[at] = -1;
                        ++each.unmeasured;
                        each.topsValid = false;
                    }
                changed = true;
            }
        }
        if (changed) {
            if (measure(width()).tops.last() != total)
                updateGeometry();
            place();
        }
    }
    return QWidget::event(event);
}

bool LazyRowColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewport.data() && event->type() == QEvent::Resize)
        schedulePlacement();
    return QWidget::eventFilter(watched, event);
}

void LazyRowColumn::schedulePlacement() {
    if (m_placementQueued)
        return;
    m_placementQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_placementQueued = false;
            place();
        },
        Qt::QueuedConnection);
}

void LazyRowColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != width())
        followAnchor();
    // What the scroll area cannot take once it has the new height is let go.
    if (m_owedScroll != 0)
        QTimer::singleShot(0, this, [this] { payOwedScroll(true); });
    place();
}

void LazyRowColumn::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    place();
}

void LazyRowColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place();
}
