#pragma once

#include <QKeySequence>
#include <QString>

namespace ShortcutText {

// A control's tool tip with its key after it, as the desktop writes keys
// ("Save (Ctrl+Return)"); the text alone when there is no key.
inline QString withKey(const QString& text, const QKeySequence& key) {
    if (key.isEmpty())
        return text;
    return QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText));
}

} // namespace ShortcutText
