#pragma once

#include <QDateTime>
#include <QString>

// A short-lived pairing code. Nothing builds one yet: no pairing flow exists.
struct PairingCodeSession {
    QString code;
    QDateTime expiresAt;
    QString displayName;

    // Exactly four ASCII digits with no leading zero (1000 to 9999); looks at
    // the code alone, not at the expiry.
    bool hasValidFourDigitFormat() const;
};
