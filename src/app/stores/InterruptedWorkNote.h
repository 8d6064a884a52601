#pragma once

#include "stores/NoteJournal.h"

#include <QList>
#include <QString>
#include <QUuid>

// Work the user did that a run ended before it reached the data file: a
// confirmation whose write had not landed, an editor's unsaved text at a
// signal. Noted beside the unsaved captures, outside the data folder. The
// next start reads it and says what was not kept; nothing of it is applied
// unasked.
class InterruptedWorkNote {
public:
    struct Entry {
        // "confirmation", "task" (the todo editor) or "candidate" (the candidate editor).
        QString kind;
        QUuid id;
        // The record as it stood: a capture's text, a todo's or candidate's title.
        QString subject;
        // What the user had typed as the title, for an editor.
        QString typed;
    };

    explicit InterruptedWorkNote(const QString& dataFileLocation);

    QString path() const { return m_journal.path(); }

    void add(const Entry& entry);
    // The confirmation's write has landed.
    void forget(const QUuid& id) { m_journal.forget({id}); }
    // What an earlier run left, for this data file; the note is emptied. A
    // note that cannot be read is moved aside.
    QList<Entry> takeEarlier();

private:
    NoteJournal m_journal;
};
