#include "support/ApplicationIcon.h"

static void initApplicationResources() {
    // The resources live in a static library: make sure they are registered.
    static const bool once = [] {
        Q_INIT_RESOURCE(application);
        return true;
    }();
    Q_UNUSED(once);
}

QIcon ApplicationIcon::icon() {
    initApplicationResources();
    return QIcon::fromTheme(desktopFileName(), QIcon(QStringLiteral(":/application/com.kavrin.ambrel.svg")));
}
