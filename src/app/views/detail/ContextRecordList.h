#pragma once

#include "domain/AmbrelContextRecord.h"
#include "views/detail/KeyedRecords.h"

#include <QPointer>
#include <QWidget>

class AmbrelStore;
class KeyedListPage;

// The records section, newest first; a click anywhere in a row makes that
// record the store's selected entity.
class ContextRecordList final : public QWidget {
    Q_OBJECT
public:
    explicit ContextRecordList(AmbrelStore& store, QWidget* parent = nullptr);
    void setRecords(const QList<AmbrelContextRecord>& records);
    KeyedListPage* page() const { return m_page; }
    // Builds the record's row if needed, scrolls it into view and gives it
    // the focus (an opened search hit); false when the list has no such record.
    bool focusRecord(const QUuid& recordID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list is one tab stop, as a list view is: the row last focused,
    // else the first record's, else the top row built; the others are
    // reached with Up and Down.
    void placeTabStop();

    QPointer<AmbrelStore> m_store;
    KeyedListPage* m_page;
    QList<AmbrelContextRecord> m_source;
    KeyedRecords<AmbrelContextRecord> m_records;
    QString m_tabKey;
};
