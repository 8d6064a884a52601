#include "models/PairingCodeSession.h"
#include "support/Text.h"

bool PairingCodeSession::hasValidFourDigitFormat() const {
    if (Text::graphemeCount(code) != 4)
        return false;
    // Four clusters that are each one ASCII digit are exactly four code units.
    if (code.size() != 4)
        return false;
    for (const QChar c : code)
        if (c < u'0' || c > u'9')
            return false;
    const int value = code.toInt();
    return value >= 1000 && value <= 9999;
}
