/*
 * Turns a provider kind into its settings label, passing only the OpenAI-compatible one through
 * localization.
 */
#include "engines/ModelAPIProviderKind.h"

#include "language/Localization.h"

QString displayName(ModelAPIProviderKind kind) {
    switch (kind) {
    case ModelAPIProviderKind::openAICompatible:
        return L(QStringLiteral("兼容 OpenAI 的接口"));
    case ModelAPIProviderKind::anthropic:
        return QStringLiteral("Anthropic");
    }
    return QString();
}
