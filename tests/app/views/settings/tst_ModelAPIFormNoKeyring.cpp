// test-needs: session-bus
// A session bus on which no Secret Service runs or can be started.
#include "app/views/settings/ModelAPIFormFailure.h"
#include "persistence/engines/SecretServiceBackend.h"

class tst_ModelAPIFormNoKeyring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        pinSecretServiceBackend();
    }

    void saveFailsAndKeepsTheKeyInTheForm() { saveWithoutAKeyringKeepsTheTypedKey(SecretStoreError::Cause::noService); }
    void unknownFailuresAskTheBus() { unknownWordsAreSettledOnTheBus(SecretStoreError::Cause::noService); }
};

QTEST_MAIN(tst_ModelAPIFormNoKeyring)
#include "tst_ModelAPIFormNoKeyring.moc"
