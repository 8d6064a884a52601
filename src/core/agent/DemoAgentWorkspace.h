#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

class DemoRunFolder;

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

    // A new folder for one demo run, private to the user (0700), in the
    // runtime folder or else the temporary folder; never in the user's data
    // folder. It is removed with the returned object, whatever modes were set
    // inside it. None when neither place takes a folder.
    static std::unique_ptr<DemoRunFolder> makeRunFolder();

    // Writes four Codex sessions with their index and two manifests below
    // `baseDirectory`, all timed back from `now`. Never fails: a folder or
    // file that cannot be written is skipped. Everything written is private
    // to the user.
    static Location prepare(const QString& baseDirectory, const QDateTime& now);

    // The JSON string literal of `text`, as the files carry every value.
    static QString jsonString(const QString& text);
};
