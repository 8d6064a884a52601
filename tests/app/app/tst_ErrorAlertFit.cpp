// The alert that shows a long text (every copy beside the data file, with
// what each holds) keeps its buttons on screen: on the tests' screen, and on
// a small one scaled up, in a process of its own.
#include "app/ErrorAlert.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What "Details…" says of `copies` copies beside the data file.
QString copiesExplained(int copies) {
    // One heading, one line for each copy and a closing line, so 60 copies make 62 lines. Both %1
    // in a copy's line take the same index, padded to two digits: i = 7 ends the name's time part
    // in 101007 and gives "wording 07".
    QStringList lines{QStringLiteral("数据文件夹 /home/me/.local/share/Ambrel 中有 %1 个数据文件的副本：").arg(copies)};
    for (int i = 0; i < copies; ++i)
        lines.append(QStringLiteral("• /home/me/.local/share/Ambrel/ambrel-v1.sync-conflict-20261213-1010%1-AAAAAAA.json："
                                    "以下事项与数据文件不同，没有采用：«Renew the passport, wording %1»")
                         .arg(i, 2, 10, QLatin1Char('0')));
    lines.append(QStringLiteral("需要时在 Ambrel 中修改，然后删除该副本。"));
    return lines.join(u'\n');
}

} // namespace

// The second slot measures nothing itself: it runs the first one again in a child process and
// reads what that prints.
class tst_ErrorAlertFit : public QObject {
    Q_OBJECT

private slots:
    void buttonsStayOnScreen_data() {
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("a few copies") << 2 << false;
        QTest::newRow("many copies") << 60 << true;
    }
    void buttonsStayOnScreen() {
        QFETCH(int, copies);
        QFETCH(bool, scrolls);
        QMessageBox box;
        box.setIcon(QMessageBox::Warning);
        box.setTextFormat(Qt::PlainText);
        box.addButton(QStringLiteral("知道了"), QMessageBox::AcceptRole);
        const QString text = copiesExplained(copies);
        box.setText(text);
        // Fitted once the text and the button are in place, since both add to the height, and
        // before the box is shown.
        ErrorAlert::fitToScreen(box);
        // open() returns at once, where exec() would block until the box was closed and leave
        // nothing to measure.
        box.open();
        QVERIFY(QTest::qWaitForWindowExposed(&box));

        const QRect room = box.screen()->availableGeometry();
        // Not only for the log: buttonsStayOnASmallScaledScreen searches the child's output for
        // this line.
        qInfo("screen %dx%d", room.width(), room.height());
        // The frame counts too: a title bar can push the buttons off a screen that the contents
        // alone would fit.
        QVERIFY2(box.frameGeometry().height() <= room.height(),
                 qPrintable(QStringLiteral("%1 high on a screen %2 high").arg(box.frameGeometry().height()).arg(room.height())));
        QAbstractButton* button = box.buttons().first();
        QVERIFY(button->isVisible());
        const QRect buttonOnScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(room.contains(buttonOnScreen), qPrintable(QStringLiteral("button at %1,%2 on a screen %3×%4")
                                                                .arg(buttonOnScreen.x()).arg(buttonOnScreen.y())
                                                                .arg(room.width()).arg(room.height())));
        // Null when the text fits without scrolling, which is what the row with two copies
        // expects.
        auto* scroll = box.findChild<QScrollArea*>(QStringLiteral("errorAlertText"));
        QCOMPARE(scroll && scroll->isVisible(), scrolls);
        // The whole text, whichever way it shows.
        QCOMPARE(box.text(), text);
        if (scroll)
            QCOMPARE(static_cast<QLabel*>(scroll->widget())->text(), text);

        // Shortened again, the box shows it as it would have.
        box.setText(copiesExplained(1));
        ErrorAlert::fitToScreen(box);
        // No events are processed between the call and this check, so an area merely queued for
        // deletion would still be found here.
        QVERIFY(!box.findChild<QScrollArea*>(QStringLiteral("errorAlertText")));
        // The name QMessageBox gives its own text label, which has to show again once the scroll
        // area is gone.
        QVERIFY(box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->isVisible());
    }

    // 1280×720 at a scale of 1.5: 853×480 to lay out in.
    void buttonsStayOnASmallScaledScreen() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1280, "height": 720,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        file.close();
        // The platform plugin and the scale factor are read when the application object is built,
        // so this process can no longer change its own screen.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Naming the one slot runs both its rows and keeps the child from starting a child in
        // turn.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("buttonsStayOnScreen")});
        QVERIFY(child.waitForFinished(240000));
        const QByteArray said = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, said.constData());
        // A zero exit code alone doesn't show that the small screen was used or that the long text
        // was tried; the two printed lines do.
        QVERIFY2(said.contains("screen 853x480") &&
                     said.contains("PASS   : tst_ErrorAlertFit::buttonsStayOnScreen(many copies)"),
                 said.constData());
    }
};

QTEST_MAIN(tst_ErrorAlertFit)
#include "tst_ErrorAlertFit.moc"
