#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

// The places the sidebar offers, in sidebar order. The raw value is the
// case's own camel-case name; the symbol name stays data so the views can map
// it to a bundled icon.
class AmbrelSection {
public:
    enum Value {
        ambrel,
        inbox,
        projects,
        goals,
        today,
        nextSevenDays,
        allTasks,
        unscheduled,
        completed,
        cancelled,
        trash,
        records,
        review,
    };

    constexpr AmbrelSection(Value value = ambrel) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    // Exact, case-sensitive match; anything else is absent.
    static std::optional<AmbrelSection> fromRawValue(const QString& rawValue);
    static QList<AmbrelSection> allCases();

    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The untranslated title key.
    QString titleKey() const;
    // Looked up on every call, so a change of language shows at the next redraw.
    QString title() const;
    QString systemImage() const;

private:
    Value m_value;
};

inline size_t qHash(AmbrelSection section, size_t seed = 0) noexcept {
    return qHash(int(section.value()), seed);
}
