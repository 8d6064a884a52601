#include "support/BackgroundTransparency.h"

#include "support/Settings.h"

#include <algorithm>

BackgroundTransparency& BackgroundTransparency::shared() {
    static BackgroundTransparency instance;
    return instance;
}

int BackgroundTransparency::percent(const Settings& settings) {
    const auto value = settings.integer(QString::fromLatin1(key));
    // A hand-edited value can be anything; the window clamps it when applied.
    return value ? int(std::clamp<qint64>(*value, -1000, 1000)) : defaultPercent;
}

void BackgroundTransparency::setPercent(Settings& settings, int percent) {
    settings.setValue(QString::fromLatin1(key), percent);
    emit changed(percent);
}
