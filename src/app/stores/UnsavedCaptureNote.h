#pragma once

#include "capture/AmbrelCapture.h"
#include "stores/NoteJournal.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

// The raw captures whose write to the data file has not landed yet. A kill
// before the write lands leaves the capture noted, and the next start puts
// it back.
class UnsavedCaptureNote {
public:
    // The note that belongs to the data file at `dataFileLocation`.
    explicit UnsavedCaptureNote(const QString& dataFileLocation);

    QString path() const { return m_journal.path(); }

    void add(const AmbrelCapture& capture);
    // The write that carries these captures has landed.
    void forget(const QSet<QUuid>& captureIDs) { m_journal.forget(captureIDs); }

    // What an earlier run left noted for this data file; they stay noted
    // until forget(). A note that cannot be read is moved aside, and nothing
    // is taken from it.
    QList<AmbrelCapture> earlier();

private:
    NoteJournal m_journal;
};
