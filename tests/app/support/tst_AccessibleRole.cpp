// A role given to a widget holds even when Qt made the widget's interface
// before: Qt makes one for any event a widget sends (a label's text set),
// with no screen reader there yet, and rows built at start-up kept it.
#include "support/AccessibleRole.h"
#include "support/PlainText.h"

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

    // A row's tool tip holds its whole text, which its name says already: it
    // is no description to read after the name. A tool tip that adds to the
    // name, or a description set on purpose, still is.
    void toolTipThatRepeatsTheNameIsNoDescription_data() {
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<bool>("plain"); // through PlainText, which gives the description itself
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("heard");
        const QString text = QStringLiteral("交房租");
        QTest::newRow("the row's text") << text << false << QString() << QString();
        QTest::newRow("with spaces around") << QStringLiteral(" 交房租\n") << false << QString() << QString();
        QTest::newRow("more than the name") << QStringLiteral("交房租，每月 1 日") << false << QString()
                                            << QStringLiteral("交房租，每月 1 日");
        QTest::newRow("set on purpose") << text << false << text << text;
        QTest::newRow("plain: the row's text") << text << true << QString() << QString();
        QTest::newRow("plain: more than the name") << QStringLiteral("交房租，每月 1 日") << true << QString()
                                                   << QStringLiteral("交房租，每月 1 日");
        QTest::newRow("plain: set on purpose") << text << true << text << text;
    }
    void toolTipThatRepeatsTheNameIsNoDescription() {
        QFETCH(QString, toolTip);
        QFETCH(bool, plain);
        QFETCH(QString, description);
        QFETCH(QString, heard);
        QLabel label(QStringLiteral("交房租"));
        label.setAccessibleDescription(description);
        if (plain)
            PlainText::setToolTip(&label, toolTip);
        else
            label.setToolTip(toolTip);
        AccessibleRole::set(&label, QAccessible::ListItem);
        AccessibleRole::setName(&label, QStringLiteral("交房租，下午6点，尚未完成"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&label)->text(QAccessible::Description), heard);
    }
};

QTEST_MAIN(AccessibleRoleTest)
#include "tst_AccessibleRole.moc"
