/*
 * Keeps captures as JSON lines in a NoteJournal and reads them back. Reading leaves them noted.
 */
#include "stores/UnsavedCaptureNote.h"

#include <QJsonObject>

namespace {

AmbrelCapture captureOf(const QJsonObject& line) {
    return AmbrelCapture::fromJson(line.value(QStringLiteral("capture")).toObject());
}

} // namespace

UnsavedCaptureNote::UnsavedCaptureNote(const QString& dataFileLocation)
    : m_journal(dataFileLocation, QStringLiteral("unsaved-captures"), "an unsaved capture") {}

void UnsavedCaptureNote::add(const AmbrelCapture& capture) {
    m_journal.add(capture.id, QJsonObject{{QStringLiteral("capture"), capture.toJson()}});
}

QList<AmbrelCapture> UnsavedCaptureNote::earlier() {
    QList<AmbrelCapture> captures;
    // Each line is converted once for its id and again for the result. A conversion that throws
    // the first time makes the journal set the note aside.
    for (const QJsonObject& line :
         m_journal.earlier([](const QJsonObject& line) { return captureOf(line).id; }))
        captures.append(captureOf(line));
    return captures;
}
