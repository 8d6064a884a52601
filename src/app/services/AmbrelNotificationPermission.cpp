/*
 * Maps a permission to its status line in the interface language; unknown leaves the switch and
 * shares the final return with any unlisted value.
 */
#include "services/AmbrelNotificationPermission.h"

#include "language/Localization.h"

QString label(AmbrelNotificationPermission permission) {
    switch (permission) {
    case AmbrelNotificationPermission::allowed:
        return L(QStringLiteral("提醒已开启"));
    case AmbrelNotificationPermission::denied:
        return L(QStringLiteral("提醒未开启"));
    case AmbrelNotificationPermission::unknown:
        break;
    }
    return L(QStringLiteral("尚未请求通知权限"));
}
