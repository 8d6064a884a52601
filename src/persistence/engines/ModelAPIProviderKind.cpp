#include "engines/ModelAPIProviderKind.h"

#include "language/Localization.h"

QString displayName(ModelAPIProviderKind kind) {
    switch (kind) {
    case ModelAPIProviderKind::openAICompatible:
        return L(QStringLiteral("OpenAI 兼容"));
    case ModelAPIProviderKind::anthropic:
        return QStringLiteral("Anthropic");
    }
    return QString();
}
