#pragma once

#include <QString>
#include <QStringList>

// Which lines of the Codex memory file may go to a model. Notes are written
// as people keep them: labels with the value on the next line, pairs such as
// "admin / admin888", codes in a URL or a command, bare card numbers and
// recovery phrases, words spelled apart, in pinyin or in full-width forms.
// Credential words that are also everyday words ("pass", "pin", "口令") drop
// a line only with a value beside them, so "pass the salt" stays.
namespace MemoryCredentialFilter {

// Whether one line, read on its own, names or holds a credential.
bool isSensitive(const QString& line);

// Whether a section's title files what is under it as credentials or
// accounts ("Passwords", «各种密码», "Wi-Fi"): such a section goes not at
// all. A title that only holds a value is read as a line.
bool isSensitiveTitle(const QString& title);

// The lines that may leave the machine, in their order. Besides the
// sensitive lines themselves this drops the value lines after a credential
// label, everything under a sensitive sub-heading, key blocks from
// "-----BEGIN" to "-----END" (to the end when unterminated) and recovery
// phrases spread over several lines.
QStringList safeLines(const QStringList& lines);

// The form the word tests read: compatibility-folded and case-folded, letters
// spaced out joined ("p a s s" reads "pass"), and blanks and dashes between
// two Chinese characters removed ("密-码" reads "密码").
QString folded(const QString& line);

// The Luhn check of a string of digits.
bool passesLuhn(QStringView digits);

} // namespace MemoryCredentialFilter
