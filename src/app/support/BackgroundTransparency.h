#pragma once

#include <QObject>

class Settings;

// The windows' background transparency ("backgroundTransparencyPercent",
// 30 when unset). The compact window follows it and the settings window
// edits it; writes go through here so every open window sees them at once.
class BackgroundTransparency final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* key = "backgroundTransparencyPercent";
    static constexpr int defaultPercent = 30;

    static BackgroundTransparency& shared();

    static int percent(const Settings& settings);
    // Stores the value and tells every listener, changed or not.
    void setPercent(Settings& settings, int percent);

signals:
    void changed(int percent);
};
