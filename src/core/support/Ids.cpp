#include "Ids.h"

#include <cstring>

namespace Ids {

QUuid newId() {
    return QUuid::createUuid();
}

std::optional<QUuid> parse(QStringView text) {
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
            continue;
        }
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString text(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString lowerText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}

int compareBytes(const QUuid& a, const QUuid& b) {
    const QByteArray x = a.toRfc4122();
    const QByteArray y = b.toRfc4122();
    return std::memcmp(x.constData(), y.constData(), 16);
}

} // namespace Ids
