#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>

// A private file outside the data folder (a sync tool must not carry it)
// that notes, one JSON line per record, what has not reached one data file
// yet, so that a run killed in that moment leaves it for the next start.
// Adding is one append, one write(2): cheap enough for the user's own turn,
// and the kernel keeps it when the process dies.
class NoteJournal {
public:
    // The note named `name`-<mark of the data file> in Ambrel's state folder;
    // `what` names its lines in the log.
    NoteJournal(const QString& dataFileLocation, const QString& name, const char* what);

    QString path() const { return m_path; }
    // Where a note or another of Ambrel's per-data-file files named `name`
    // is kept.
    static QString pathFor(const QString& dataFileLocation, const QString& name);

    // Notes `fields` (the data file's path is added) for the record `id`.
    void add(const QUuid& id, QJsonObject fields);
    void forget(const QSet<QUuid>& ids);
    void forgetAll();

    // The lines an earlier run left for this data file, oldest first: a
    // record noted twice once, where first noted, as last noted. They stay
    // noted until forgotten. `idOf` reads a line's record, throwing or giving
    // a null id when it cannot; then the whole note is moved aside and
    // nothing is taken from it.
    QList<QJsonObject> earlier(const std::function<QUuid(const QJsonObject&)>& idOf);

private:
    void rewrite();

    QString m_path;
    QString m_dataFile;
    const char* m_what;
    // Each noted record's line, by record.
    QMap<QUuid, QByteArray> m_lines;
};
