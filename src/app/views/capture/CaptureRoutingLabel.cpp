/*
 * Turns a capture's router mode into a translated engine name. The mode must match whole and in
 * the same case; only "stored" goes on to the router version, which is searched for a word
 * instead. A missing mode and an unlisted one give the same text.
 */
#include "views/capture/CaptureRoutingLabel.h"

#include "capture/AmbrelCapture.h"
#include "language/Localization.h"

namespace CaptureRoutingLabel {

QString routingLabel(const std::optional<QString>& routerMode, const std::optional<QString>& routerVersion) {
    if (!routerMode)
        return L(QStringLiteral("整理方式待确认"));
    const QString& mode = *routerMode;
    // The older modes of imported and early captures, then the ones this
    // application's engines write while a capture waits and once it is split.
    if (mode == u"client_codex" || mode == u"local_codex" || mode == u"local_codex_pending")
        return L(QStringLiteral("本机 Codex 整理"));
    if (mode == u"hybrid_minimax")
        return L(QStringLiteral("服务器智能整理"));
    if (mode == u"hybrid_fallback" || mode == u"deterministic" || mode == u"local_rules_pending" ||
        mode == u"local_rules")
        return L(QStringLiteral("规则整理"));
    if (mode == u"custom_api_pending" || mode == u"custom_api")
        return L(QStringLiteral("自定义 API 整理"));
    if (mode == u"stored")
        return storedRoutingLabel(routerVersion);
    return L(QStringLiteral("整理方式待确认"));
}

QString routingLabel(const AmbrelCapture& capture) { return routingLabel(capture.routerMode, capture.routerVersion); }

// The order decides when a version holds both words: "codex" wins over "minimax". A missing
// version, or one with neither word, gets the rules text.
QString storedRoutingLabel(const std::optional<QString>& routerVersion) {
    if (routerVersion && routerVersion->contains(u"codex"))
        return L(QStringLiteral("本机 Codex 整理"));
    if (routerVersion && routerVersion->contains(u"minimax"))
        return L(QStringLiteral("服务器智能整理"));
    return L(QStringLiteral("规则整理"));
}

} // namespace CaptureRoutingLabel
