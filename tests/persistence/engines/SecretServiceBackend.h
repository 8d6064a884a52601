#pragma once

#include <QtGlobal>

// QtKeychain picks its backend from the desktop session; tests on a private
// bus pin the Secret Service one whatever desktop the machine runs.
inline void pinSecretServiceBackend() {
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    qunsetenv("KDE_FULL_SESSION");
}
