/*
 * Stores each piece of interrupted work as one JSON line in a NoteJournal and turns the lines back
 * into entries at the next start. The field names written by add have to match those read in
 * takeEarlier.
 */
#include "stores/InterruptedWorkNote.h"

#include "support/Ids.h"

#include <QJsonObject>

namespace {

// A missing or malformed id becomes the null id, which makes the journal move the whole note
// aside.
QUuid idOf(const QJsonObject& line) {
    return Ids::parse(line.value(QStringLiteral("id")).toString()).value_or(QUuid());
}

} // namespace

InterruptedWorkNote::InterruptedWorkNote(const QString& dataFileLocation)
    : m_journal(dataFileLocation, QStringLiteral("interrupted-work"), "interrupted work") {}

void InterruptedWorkNote::add(const Entry& entry) {
    m_journal.add(entry.id, QJsonObject{{QStringLiteral("kind"), entry.kind},
                                        {QStringLiteral("id"), Ids::text(entry.id)},
                                        {QStringLiteral("subject"), entry.subject},
                                        {QStringLiteral("typed"), entry.typed}});
}

QList<InterruptedWorkNote::Entry> InterruptedWorkNote::takeEarlier() {
    QList<Entry> entries;
    // Read before forgetAll, which empties the file and also drops what this run has added.
    for (const QJsonObject& line : m_journal.earlier(idOf))
        entries.append(Entry{line.value(QStringLiteral("kind")).toString(), idOf(line),
                             line.value(QStringLiteral("subject")).toString(),
                             line.value(QStringLiteral("typed")).toString()});
    // Said once: what the next start read is not said again.
    m_journal.forgetAll();
    return entries;
}
