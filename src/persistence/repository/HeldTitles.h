#pragma once

#include <QHash>
#include <QString>

// Titles a record held earlier in this run go into the merge's held hashes
// (DataFileMerger::Held) too, hashed apart from whole records: their title
// equal to one of them is an older one of ours, not a change.
inline size_t heldTitleHash(const QString& title) { return qHash(title, 0x7469746cU); }
