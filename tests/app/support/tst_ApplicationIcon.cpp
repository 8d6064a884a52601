// The application icon built into the program, and the shell giving it to
// every window.
#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"
#include "support/ApplicationIcon.h"
#include "support/Settings.h"

#include <QApplication>
#include <QImage>
#include <QTest>

class ApplicationIconTest : public QObject {
    Q_OBJECT

    static bool isAmber(QRgb pixel) {
        return qAlpha(pixel) == 255 && qRed(pixel) > 220 && qGreen(pixel) > 130 && qGreen(pixel) < 215 && qBlue(pixel) < 90;
    }
    static bool isWhite(QRgb pixel) {
        return qAlpha(pixel) == 255 && qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240;
    }

private slots:
    // The private test home has no icon theme, so this is the built-in copy:
    // a missing resource or SVG support would give an empty or blank icon.
    void builtInIconDraws_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("16") << 16;
        QTest::newRow("48") << 48;
        QTest::newRow("256") << 256;
    }
    void builtInIconDraws() {
        QFETCH(int, size);
        const QImage image =
            ApplicationIcon::icon().pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(size, size));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // the rounded corner
        QVERIFY(isAmber(image.pixel(size / 2, size * 9 / 10)));
        QVERIFY(isWhite(image.pixel(size / 2, size * 3 / 10))); // the canopy
    }

    void shellGivesEveryWindowTheIcon() {
        QApplication::setWindowIcon(QIcon());
        AmbrelApplication::Options options;
        options.arguments = {QStringLiteral("ambrel"), QStringLiteral("--synthetic-empty")};
        options.settings = std::make_shared<MemorySettings>();
        options.allowTray = false;
        AmbrelApplication shell(options);
        shell.openWindow(QStringLiteral("ambrel"));
        const QImage expected = ApplicationIcon::icon().pixmap(QSize(48, 48)).toImage();
        QVERIFY(!expected.isNull());
        QCOMPARE(QApplication::windowIcon().pixmap(QSize(48, 48)).toImage(), expected);
        QCOMPARE(shell.mainWindow()->windowIcon().pixmap(QSize(48, 48)).toImage(), expected);
    }
};

QTEST_MAIN(ApplicationIconTest)
#include "tst_ApplicationIcon.moc"
