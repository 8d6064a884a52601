#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

// The composer's rules over the store's composer text: the counter, the
// submit guard of the buttons and the status line.
namespace CaptureComposerPresenter {

inline constexpr int characterLimit = 4000;

// User-perceived characters of the text as typed, line breaks included.
int characterCount(const QString& text);
// The buttons' guard; the field's own Return ignores it.
bool canSubmit(const QString& text);
QString counterText(const QString& text);
bool isOverLimit(const QString& text);

struct Status {
    QString text;
    bool warning = false;
    // The activity text may wrap to two lines; the others stay on one.
    int maximumLines = 1;
    // Told to a screen reader when it appears: what a capture came to and a
    // problem to act on, not the resting hints (memory mode's is said once,
    // when the program starts in it).
    bool spoken = false;
    friend bool operator==(const Status&, const Status&) = default;
};
// In memory mode the idle hint says that nothing reaches the disk. With a
// folder that takes no writes it says where captures are: a new one stays
// in the field, and those whose write failed are in the inbox, in memory.
Status status(const QString& text, const std::optional<QString>& activityLabel, bool runsInMemory = false,
              bool folderUnwritable = false, bool capturesHeldInMemory = false);

// `text` as it fits in `lines` lines of `width` pixels, wrapped at word
// boundaries: whole when it fits, else cut in the last line with "…".
QString fittedStatus(const QString& text, const QFont& font, int width, int lines);

// The fill behind the composer.
QColor background(bool compact, bool reduceTransparency);

} // namespace CaptureComposerPresenter
