#pragma once

#include <QString>

// The description a capture failure message shows for the error being
// handled; call only inside a catch block.
namespace CaptureErrorText {
QString current();
} // namespace CaptureErrorText
