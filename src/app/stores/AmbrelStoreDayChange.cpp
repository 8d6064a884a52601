// The day the views show: today's list, the coming days, the overview's date.
// Nothing else tells a running program that midnight passed, so the store
// watches its clock.
#include "stores/AmbrelStore.h"
#include "support/ZonedCalendar.h"

#include <QTimer>
#include <algorithm>

namespace {

// A monotonic timer does not count a suspend, and the wall clock can be set
// at any time: waiting longer than this could miss the day's change.
constexpr qint64 maximumDayCheckInterval = 60 * 1000;

} // namespace

void AmbrelStore::checkDayChange() {
    const QDate day = ZonedCalendar::shanghai().localDate(m_clock->now());
    if (day != m_today) {
        m_today = day;
        emit dayChanged();
    }
    armDayCheck();
}

void AmbrelStore::armDayCheck() {
    if (!m_dayTimer) {
        m_dayTimer = new QTimer(this);
        m_dayTimer->setSingleShot(true);
        m_dayTimer->setTimerType(Qt::PreciseTimer);
        connect(m_dayTimer, &QTimer::timeout, this, &AmbrelStore::checkDayChange);
    }
    const ZonedCalendar calendar = ZonedCalendar::shanghai();
    const QDateTime now = m_clock->now();
    const QDateTime nextMidnight = calendar.startOfDay(calendar.localDate(now).addDays(1));
    // A timer that ends a little early finds the same day and waits the rest.
    m_dayTimer->start(int(std::clamp<qint64>(now.msecsTo(nextMidnight), 0, maximumDayCheckInterval)));
}

std::optional<int> AmbrelStore::dayCheckInterval() const {
    if (!m_dayTimer || !m_dayTimer->isActive())
        return std::nullopt;
    return m_dayTimer->interval();
}
