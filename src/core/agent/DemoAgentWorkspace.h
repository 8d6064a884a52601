#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// A small fixed agent workspace for the demo modes, so the agent import has
// work to show without touching the user's own Codex folder or sync folder.
class DemoAgentWorkspace {
public:
    DemoAgentWorkspace() = delete;

    struct Location {
        QString codexRoot;
        QString syncFolder;
        // Whether the Codex folder existed before the call.
        bool alreadyExisted = false;

        friend bool operator==(const Location&, const Location&) = default;
    };

    // "Ambrel/demo-agent" in the application's data folder.
    static QString defaultBaseDirectory();

    // Writes four Codex sessions with their index and two manifests, all
    // timed back from `now`. Never fails: a folder or file that cannot be
    // written is skipped. Everything written is private to the user.
    static Location prepare(const std::optional<QString>& baseDirectory, const QDateTime& now);

    // The JSON string literal of `text`, as the files carry every value.
    static QString jsonString(const QString& text);
};
