#include "language/Localization.h"

#include "support/Format.h"

// Chinese only until the English table arrives.
QString L(const QString& key, const QStringList& arguments) {
    return arguments.isEmpty() ? key : Format::fill(key, arguments);
}
