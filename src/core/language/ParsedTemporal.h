#pragma once

#include "domain/TaskSchedule.h"

#include <QStringList>

// What the time parser read from a text: the schedule, whether the text asks
// to be reminded, and notes on what it left open. Never stored.
struct ParsedTemporal {
    TaskSchedule schedule;
    bool reminderRequested = false;
    // In the order they were added.
    QStringList ambiguities;

    ParsedTemporal(TaskSchedule schedule, bool reminderRequested, QStringList ambiguities = {});

    friend bool operator==(const ParsedTemporal& a, const ParsedTemporal& b);
};
