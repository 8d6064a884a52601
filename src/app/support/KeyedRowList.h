#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>
#include <functional>

class QVBoxLayout;

// A column of rows keyed by identity. Setting new keys keeps the widget (and
// so its focus, typed text and scroll state) of every key that stays, makes
// widgets only for new keys, deletes those whose key went, and reorders.
class KeyedRowList final : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*(const QString& key)>;
    using Updater = std::function<void(QWidget* row, const QString& key, int index)>;

    explicit KeyedRowList(Factory factory, Updater updater = {}, QWidget* parent = nullptr);

    // Duplicate keys keep their first place only.
    void setKeys(const QStringList& keys);
    QStringList keys() const { return m_keys; }
    QWidget* rowFor(const QString& key) const { return m_rows.value(key); }
    void setSpacing(int spacing);

protected:
    void showEvent(QShowEvent* event) override;

private:
    Factory m_factory;
    Updater m_updater;
    QVBoxLayout* m_layout;
    QStringList m_keys;
    QHash<QString, QWidget*> m_rows;
    bool m_everShown = false;
};
