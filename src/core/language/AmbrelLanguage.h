#pragma once

#include "language/Localization.h"

#include <QObject>

// The language as the interface sees it: the settings screen changes it only
// through select(), and the windows rebuild their texts when revision changes.
// Lives on the main thread; it has no lock of its own.
class AmbrelLanguage : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 revision READ revision NOTIFY revisionChanged)

public:
    // Starts at revision 0 with the current choice.
    explicit AmbrelLanguage(QObject* parent = nullptr);

    // The one process-wide instance, created on first use.
    static AmbrelLanguage& shared();

    qint64 revision() const { return m_revision; }
    AppLanguage preferred() const { return m_preferred; }
    ResolvedLanguage resolved() const;

    // Stores a new choice (persisted) and bumps the revision; the signals go
    // out only after that, so texts looked up by their receivers are already
    // in the new language. Choosing the current value does nothing.
    void select(AppLanguage language);

signals:
    void preferredChanged(AppLanguage preferred);
    void revisionChanged(qint64 revision);

private:
    qint64 m_revision = 0;
    AppLanguage m_preferred;
};
