#pragma once

#include <QHash>
#include <QString>
#include <span>

// The English form of every interface text, keyed by its Chinese source text
// exactly as the code passes it to L (spaces, full-width punctuation and "…"
// are part of the key).
namespace LocalizationTable {

struct Entry {
    const char16_t* key;
    const char16_t* english;
};

// The lists the table is built from, by area of the interface, each in its
// order. A few keys stand in more than one list, always with the same text.
std::span<const Entry> englishEntriesShell();
std::span<const Entry> englishEntriesAmbrel();
std::span<const Entry> englishEntriesAgent();
std::span<const Entry> englishEntriesDemo();
std::span<const Entry> englishEntriesPort();
// Texts keyed by a context (see Lc in Localization.h).
std::span<const Entry> englishEntriesInContext();

// Built once, safely under concurrent first use, then read without a lock.
const QHash<QString, QString>& englishTable();

} // namespace LocalizationTable
