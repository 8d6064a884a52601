#pragma once

#include "support/EnumText.h"

#include <QHashFunctions>
#include <QStringView>

// Lets the string-valued enumerations key a QHash or QSet; the hash is taken
// over the text value, so it agrees with equality.
template <typename E>
requires std::is_enum_v<E> && requires {
    EnumTable<E>::cases;
}
size_t qHash(E value, size_t seed) noexcept {
    for (const auto& [c, text] : EnumTable<E>::cases)
        if (c == value)
            return qHash(QStringView(text), seed);
    return seed;
}
