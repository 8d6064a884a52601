#pragma once

#include <QHashFunctions>
#include <QStringList>

// The kind of run, read once from the process arguments: the user's own data,
// or one of the two demonstrations on fixed data in memory.
class AmbrelLaunchMode {
public:
    enum Value { live, syntheticHome, syntheticEmpty };

    constexpr AmbrelLaunchMode(Value value = live) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    // The mode the arguments of this process select.
    static AmbrelLaunchMode current();
    // An argument counts only when it equals the whole flag; the filled demo
    // wins over the empty one.
    static AmbrelLaunchMode fromArguments(const QStringList& arguments);

    constexpr bool isSynthetic() const { return m_value != live; }
    constexpr bool allowsLocalCodexExecution() const { return m_value == live; }

private:
    Value m_value;
};

inline size_t qHash(AmbrelLaunchMode mode, size_t seed = 0) noexcept {
    return qHash(int(mode.value()), seed);
}
