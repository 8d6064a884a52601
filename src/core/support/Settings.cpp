#include "Settings.h"

#include <QSettings>

std::optional<QString> Settings::string(const QString& key) const {
    const auto v = value(key);
    if (!v || !v->canConvert<QString>())
        return std::nullopt;
    return v->toString();
}

std::optional<bool> Settings::boolean(const QString& key) const {
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::Bool)
        return v->toBool();
    // INI files hand booleans back as text; any other type (a list would
    // convert to its one element) reads as absent.
    if (v->typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = v->toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> Settings::integer(const QString& key) const {
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    bool ok = false;
    const qint64 n = v->toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QSettingsStore::QSettingsStore() = default;

// QSettings objects are reentrant, not thread-safe: each call takes its own
// (they share one cache underneath), so any thread may read the defaults.
std::optional<QVariant> QSettingsStore::value(const QString& key) const {
    QSettings s(QStringLiteral("kavrin"), QStringLiteral("Ambrel"));
    if (!s.contains(key))
        return std::nullopt;
    return s.value(key);
}

void QSettingsStore::setValue(const QString& key, const QVariant& value) {
    QSettings s(QStringLiteral("kavrin"), QStringLiteral("Ambrel"));
    s.setValue(key, value);
    s.sync();
}

void QSettingsStore::remove(const QString& key) {
    QSettings s(QStringLiteral("kavrin"), QStringLiteral("Ambrel"));
    s.remove(key);
    s.sync();
}

std::optional<QVariant> MemorySettings::value(const QString& key) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void MemorySettings::setValue(const QString& key, const QVariant& value) {
    std::lock_guard lock(m_mutex);
    m_values.insert(key, value);
}

void MemorySettings::remove(const QString& key) {
    std::lock_guard lock(m_mutex);
    m_values.remove(key);
}
