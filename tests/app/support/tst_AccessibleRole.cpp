// A role given to a widget holds even when Qt made the widget's interface
// before: Qt makes one for any event a widget sends (a label's text set),
// with no screen reader there yet, and rows built at start-up kept it.
#include "support/AccessibleRole.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

class AccessibleRoleTest : public QObject {
    Q_OBJECT

private slots:
    void roleHoldsOverAnInterfaceMadeBefore_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("then");
        QTest::newRow("Qt's own, then a link") << -1 << int(QAccessible::Link);
        QTest::newRow("a button, then a list item") << int(QAccessible::Button) << int(QAccessible::ListItem);
    }
    void roleHoldsOverAnInterfaceMadeBefore() {
        QFETCH(int, first);
        QFETCH(int, then);
        QVERIFY(!QAccessible::isActive());
        QLabel label;
        if (first >= 0)
            AccessibleRole::set(&label, QAccessible::Role(first));
        label.setText(QStringLiteral("一行记录"));
        QVERIFY(QAccessible::queryAccessibleInterface(&label));
        AccessibleRole::set(&label, QAccessible::Role(then));
        QCOMPARE(int(QAccessible::queryAccessibleInterface(&label)->role()), then);
    }
};

QTEST_MAIN(AccessibleRoleTest)
#include "tst_AccessibleRole.moc"
