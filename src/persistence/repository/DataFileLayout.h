#pragma once

#include "repository/PersistenceSnapshot.h"

#include <QByteArrayView>
#include <QList>
#include <optional>

// Where each record lies in the bytes of a data file that is already in the
// exact form the writer produces (compact, keys sorted, Qt's escapes and
// number forms, every array present). Such bytes can be written back record
// by record without encoding them again.
struct DataFileLayout {
    using Span = TextSpan;
    QList<Span> records[PersistenceSnapshot::slotCount];
    // The "revisions" object, when there is one.
    std::optional<Span> revisions;
    // Each entry of it, when it holds only the arrays' history as written.
    std::optional<FileHistory::Spans> history;
    qint64 schemaVersion = 0;

    // Nothing when the bytes differ from the written form in any way it
    // checks; it errs towards nothing.
    static std::optional<DataFileLayout> scan(QByteArrayView bytes);
};
