#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <utility>

// String-valued enumerations. Each enumeration specialises EnumTable with
//   static constexpr std::array<std::pair<E, const char16_t*>, N> cases{...};
// listed in declaration order.
template <typename E> struct EnumTable;

template <typename E> constexpr auto allCases() {
    std::array<E, EnumTable<E>::cases.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = EnumTable<E>::cases[i].first;
    return out;
}

template <typename E> QString textValue(E value) {
    for (const auto& [c, text] : EnumTable<E>::cases)
        if (c == value)
            return QString::fromUtf16(text);
    return QString();
}

// Exact match of a text value; anything else (other case, blanks, empty) is absent.
template <typename E> std::optional<E> enumFromText(QStringView text) {
    for (const auto& [c, value] : EnumTable<E>::cases)
        if (text == QStringView(value))
            return c;
    return std::nullopt;
}
