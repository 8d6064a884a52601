#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

// Work the user did that a run ended before it reached the data file: a
// confirmation whose write had not landed, an editor's unsaved text at a
// signal. One JSON line each, in a private file beside the unsaved-capture
// note, outside the data folder. The next start reads it and says what was
// not kept; nothing of it is applied unasked.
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

    QString path() const { return m_path; }

    void add(const Entry& entry);
    // The confirmation's write has landed.
    void forget(const QUuid& id);
    // What an earlier run left, for this data file; the note is emptied. A
    // note that cannot be read is moved aside.
    QList<Entry> takeEarlier();

private:
    void rewrite();

    QString m_path;
    QString m_dataFile;
    QMap<QUuid, QByteArray> m_lines;
};
