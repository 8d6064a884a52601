/*
 * Answers appearance questions from environment overrides, from GNOME settings read by running
 * gsettings, and from the X server. Reading a setting blocks the caller, so prefersDark,
 * reduceMotion and reduceTransparency keep the desktop's answer in a function static, and a change
 * on the desktop shows only in the next run. Overrides are looked at on every call, ahead of that
 * static. compositorAvailable keeps nothing and asks again each time.
 */
#include "platform/DesktopSettings.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>

namespace {

bool onRealDesktop() {
    const QString platform = QGuiApplication::platformName();
    // A prefix test, because Qt's Wayland plugins have names such as "wayland-egl" besides
    // "wayland".
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

// One gsettings read, bounded in time; absent when unavailable.
std::optional<QString> gsetting(const QString& schema, const QString& key) {
    if (!onRealDesktop())
        return std::nullopt;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, {QStringLiteral("get"), schema, key});
    // False also when the program could not be started. After a timeout the process is killed and
    // given 100 ms to end before its QProcess is destroyed.
    if (!process.waitForFinished(300) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(100);
        return std::nullopt;
    }
    // gsettings prints strings inside single quotes, as in 'prefer-dark', but booleans bare. That
    // is why the callers search string values with contains and compare booleans exactly.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::optional<bool> environmentFlag(const char* name) {
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    // A set variable with an unknown value, such as "on", comes out absent, so the desktop's
    // setting decides.
    return DesktopSettings::parseFlag(qEnvironmentVariable(name));
}

} // namespace

namespace DesktopSettings {

std::optional<bool> parseFlag(const QString& value) {
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes"))
        return true;
    if (v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no"))
        return false;
    return std::nullopt;
}

bool prefersDark() {
    static const bool value = [] {
        // When color-scheme can be read it decides alone: 'default' means not dark even under a
        // dark GTK theme. The theme name counts only where the key can't be read.
        const auto scheme = gsetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"));
        if (scheme)
            return scheme->contains(QLatin1String("dark"));
        const auto theme = gsetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("gtk-theme"));
        return theme && theme->contains(QLatin1String("dark"), Qt::CaseInsensitive);
    }();
    return value;
}

bool reduceMotion() {
    if (const auto flag = environmentFlag("AMBREL_REDUCE_MOTION"))
        return *flag;
    static const bool value = [] {
        const auto animations =
            gsetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"));
        // An unreadable setting counts as false, so motion stays on.
        return animations && *animations == QLatin1String("false");
    }();
    return value;
}

bool reduceTransparency() {
    if (const auto flag = environmentFlag("AMBREL_REDUCE_TRANSPARENCY"))
        return *flag;
    static const bool value = [] {
        const auto contrast =
            gsetting(QStringLiteral("org.gnome.desktop.a11y.interface"), QStringLiteral("high-contrast"));
        return contrast && *contrast == QLatin1String("true");
    }();
    return value;
}

bool compositorAvailable() {
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true;
    if (platform != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    // A compositing manager owns the _NET_WM_CM_S<screen> selection.
    const QByteArray name = "_NET_WM_CM_S0";
    // The 1 asks only for an existing atom. If no client has ever named this selection the reply
    // holds XCB_ATOM_NONE, and so nobody can own it. Replies are allocated by xcb and must be
    // released with free.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    free(owner);
    return owned;
}

} // namespace DesktopSettings
