#pragma once

#include "capture/AmbrelCapture.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

// The raw captures whose write to the data file has not landed yet, one JSON
// line each, in a private file outside the data folder (a sync tool must not
// carry it). A kill before the write lands leaves the line behind, and the
// next start puts the capture back. Appending is one write(2), cheap enough
// for the capture's own turn; the kernel keeps it when the process dies.
class UnsavedCaptureNote {
public:
    // The note that belongs to the data file at `dataFileLocation`.
    explicit UnsavedCaptureNote(const QString& dataFileLocation);

    QString path() const { return m_path; }

    void add(const AmbrelCapture& capture);
    // The write that carries these captures has landed.
    void forget(const QSet<QUuid>& captureIDs);

    // What an earlier run left noted for this data file; they stay noted
    // until forget(). A note that cannot be read is moved aside, and nothing
    // is taken from it.
    QList<AmbrelCapture> earlier();

private:
    void rewrite();

    QString m_path;
    QString m_dataFile;
    // Each noted capture's line, by capture.
    QMap<QUuid, QByteArray> m_lines;
};
