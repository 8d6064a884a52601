#pragma once

#include "views/capture/CaptureReviewRowState.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <optional>

class AmbrelStore;

// The inbox rows' working states by row key. The main window owns it, so
// unsaved candidate edits outlive whatever rebuilds the inbox (a section
// switch, a search, «暂不处理», closing the window, a language change). An
// entry goes when its key leaves the store's review captures: the capture's
// status or remote version changed, or it was committed or deleted.
class CaptureReviewStateCache final : public QObject {
    Q_OBJECT
public:
    explicit CaptureReviewStateCache(AmbrelStore* store = nullptr, QObject* parent = nullptr);

    std::optional<CaptureReviewRowState> state(const QString& key) const;
    void remember(const QString& key, const CaptureReviewRowState& state);
    void forget(const QString& key);
    bool contains(const QString& key) const { return m_states.contains(key); }
    int size() const { return int(m_states.size()); }
    // Drops every entry whose key the store no longer lists.
    void prune();

private:
    QPointer<AmbrelStore> m_store;
    QHash<QString, CaptureReviewRowState> m_states;
};
