#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// Byte windows of outside files are decoded line by line: a window may start
// or end inside a multi-byte character, and only the line it cuts should be
// lost, not the whole window.
namespace Utf8Lines {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValid(QByteArrayView bytes);
// The pieces of `window` between "\n" bytes that are not empty and are valid
// UTF-8, in order.
QList<QByteArray> validLines(QByteArrayView window);

} // namespace Utf8Lines
