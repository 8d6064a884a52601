#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

// A long list of items worked through a slice at a time between other
// events, so that input, painting and a quit request get their turn. Each
// next slice runs from a timer: slices posted as events would run back to
// back within one turn of the event loop.
template <typename T> class SlicedWork {
public:
    // Adds items after those waiting; true when none were waiting (a new
    // batch). A list that starts a batch is taken as it is (shared).
    bool add(QList<T> items) {
        if (!m_items.isEmpty()) {
            m_items.append(items);
            return false;
        }
        m_items = std::move(items);
        return true;
    }
    qsizetype remaining() const { return m_items.size() - m_next; }
    // The items of the batch, those worked through included.
    qsizetype size() const { return m_items.size(); }
    bool scheduled() const { return m_scheduled; }

    // Runs `each` on the waiting items in order until none are left (true)
    // or `slice` has run for `budget` ms, read every `between` items (false).
    template <typename Each>
    bool run(const QElapsedTimer& slice, qint64 budget, qsizetype between, Each&& each) {
        while (m_next < m_items.size()) {
            const qsizetype end = std::min(m_items.size(), m_next + between);
            for (; m_next < end; ++m_next)
                each(std::as_const(m_items).at(m_next));
            if (m_next < m_items.size() && slice.elapsed() >= budget)
                return false;
        }
        return true;
    }

    // Runs `next` in a later turn of the event loop, while `context` lives.
    void schedule(QObject* context, std::function<void()> next) {
        m_scheduled = true;
        QTimer::singleShot(std::chrono::milliseconds(1), context, [this, next = std::move(next)] {
            m_scheduled = false;
            next();
        });
    }

    // Ends the batch. Its items are freed on a worker: a scan's worth takes
    // tens of milliseconds, and no one else holds them by now.
    void finish() {
        QThreadPool::globalInstance()->start([items = std::exchange(m_items, {})] {});
        m_next = 0;
    }

private:
    QList<T> m_items;
    qsizetype m_next = 0;
    bool m_scheduled = false;
};
