#pragma once

#include "stores/AmbrelStore.h"

#include <QTest>

// Saves end on their own thread after the command: the file is looked at
// once the store's writes have ended, whether they succeeded or failed.
[[nodiscard]] inline bool writesEnded(const AmbrelStore& store, int timeoutMs = 15000) {
    return QTest::qWaitFor([&] { return !store.saving(); }, timeoutMs);
}
