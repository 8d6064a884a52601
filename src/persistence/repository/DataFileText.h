#pragma once

#include <QByteArrayView>

// Checks of a data file's text that Qt's JSON reader does not make. Both
// throw JsonDecodeError with a reason in the interface language.
namespace DataFileText {

// The file must be UTF-8: a file saved as UTF-16 (or in any other encoding)
// is named as such, not as a JSON syntax error.
void checkEncoding(QByteArrayView bytes);

// No object anywhere in the file may hold a key twice: Qt keeps the last of
// equal keys, so a second "tasks": [] left by a bad merge would read as no
// todos at all. Meant for text that Qt has read without error.
void checkUniqueKeys(QByteArrayView bytes);

} // namespace DataFileText
