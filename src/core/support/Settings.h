#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <mutex>
#include <optional>

// The user defaults: a small key-value store. The application uses
// QSettings; tests use MemorySettings so the machine's settings never leak in.
class Settings {
public:
    virtual ~Settings() = default;
    virtual std::optional<QVariant> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;

    std::optional<QString> string(const QString& key) const;
    // Booleans read back as booleans, whatever the backend stored them as.
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
};

// QSettings under organisation "kavrin", application "Ambrel".
class QSettingsStore final : public Settings {
public:
    QSettingsStore();
    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
};

class MemorySettings final : public Settings {
public:
    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QVariant> m_values;
};
