// test-needs: session-bus
// A session bus on which no Secret Service runs or can be started.
#include "app/views/settings/ModelAPIFormFailure.h"

class tst_ModelAPIFormNoKeyring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        qunsetenv("KDE_FULL_SESSION");
    }

    void saveFailsAndKeepsTheKeyInTheForm() { saveWithoutAKeyringKeepsTheTypedKey(); }
    void unknownFailuresAskTheBus() { unknownWordsAreSettledOnTheBus(); }
};

QTEST_MAIN(tst_ModelAPIFormNoKeyring)
#include "tst_ModelAPIFormNoKeyring.moc"
