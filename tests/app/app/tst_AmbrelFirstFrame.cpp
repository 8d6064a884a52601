// test-needs: x11
// The main window's first frame on a real X screen: what the server shows
// the moment the window is mapped, before the program has painted anything.
#include "app/AmbrelApplication.h"
#include "app/AmbrelMainWindow.h"
#include "support/Settings.h"

#include <QApplication>
#include <QTest>
#include <xcb/xcb.h>

#include <cstdlib>

class tst_AmbrelFirstFrame : public QObject {
    Q_OBJECT

private slots:
    void mappedWindowShowsItsBackgroundBeforeItsFirstPaint_data() {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << QStringLiteral("--qa-light");
        QTest::newRow("dark") << QStringLiteral("--qa-dark");
    }

    void mappedWindowShowsItsBackgroundBeforeItsFirstPaint() {
        QFETCH(QString, appearance);
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11)
            QSKIP("needs the xcb platform");
        AmbrelApplication shell(AmbrelApplication::Options{
            {QStringLiteral("ambrel"), QStringLiteral("--synthetic-home"), appearance},
            std::make_shared<MemorySettings>(), false, {}});
        AmbrelMainWindow* main = shell.mainWindow();
        // Shown, and no event handled since: nothing has been painted.
        shell.openWindow(QStringLiteral("ambrel"));
        xcb_connection_t* connection = x11->connection();
        // A round trip: the server has mapped the window by its answer.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        const xcb_window_t window = xcb_window_t(main->internalWinId());
        auto* attributes = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                                           nullptr);
        QVERIFY(attributes);
        const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        QVERIFY(viewable);

        auto* image = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, 8, 8, 0xFFFFFFFFu), nullptr);
        QVERIFY(image);
        QRgb centre = 0;
        if (xcb_get_image_data_length(image) >= 4 * 8 * 8) {
            const uint8_t* data = xcb_get_image_data(image);
            const int at = 4 * (8 * 4 + 4);
            centre = qRgb(data[at + 2], data[at + 1], data[at]);
        }
        std::free(image);
        const QColor expected = main->palette().color(QPalette::Window);
        QVERIFY2(centre == (expected.rgb() | 0xFF000000u),
                 qPrintable(QStringLiteral("first frame %1, window colour %2")
                                .arg(QColor(centre).name(), expected.name())));
    }
};

int main(int argc, char* argv[]) {
    // A real X screen: offscreen windows have no first frame to see.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    tst_AmbrelFirstFrame test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_AmbrelFirstFrame.moc"
