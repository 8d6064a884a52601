#pragma once

#include <QString>

// The last known answer to whether reminders may be posted.
enum class AmbrelNotificationPermission { unknown, allowed, denied };

// The status line the store shows, in the interface language of the moment.
QString label(AmbrelNotificationPermission permission);
