// Text on every kind of button stays readable on its fill in both
// appearances, and a disabled button looks disabled.
#include "support/AmbrelTheme.h"
#include "support/ButtonStyle.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// Checks button contrast twice for each data row: first from the palette colours, then from pixels
// grabbed off the shown window, so a style that sets good colours but paints others still fails.
// The data function crosses both appearances with kind, flatness and the surface underneath, and
// the test builds a fresh window for each row. The enabled state is measured before the button is
// disabled, as both grabs use the same button. A last test pins the contrast formula that the
// other checks rely on. The metatype declarations let these types travel through QTest's data
// columns.
Q_DECLARE_METATYPE(AmbrelAppearance)
Q_DECLARE_METATYPE(ButtonStyle::Kind)
Q_DECLARE_METATYPE(AmbrelTheme::Color)

namespace {

using Kind = ButtonStyle::Kind;

struct Painted {
    QColor fill; // the colour most of the button is painted in
    QColor text; // the painted colour farthest from the fill
};

// Grabs from the surface, not the button, so that a flat button comes with the background showing
// behind it. Colours are counted per pixel, so the result does not depend on the screen's scale.
Painted painted(QWidget& surface, QPushButton& button) {
    const QImage image = surface.grab(button.geometry()).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // Zero is only a starting key: unless fully transparent black was painted, its count is 0 and
    // the first colour met replaces it. On a tie the hash order decides.
    QRgb fill = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(fill))
            fill = it.key();
    // Starts at the fill itself, a ratio of 1, so a button painted in one colour returns text
    // equal to fill and fails the 4.5 check. Smoothed glyph edges lie between the two colours and
    // lose to the solid strokes.
    QColor text = QColor::fromRgb(fill);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (AmbrelTheme::contrastRatio(QColor::fromRgb(it.key()), QColor::fromRgb(fill)) >
            AmbrelTheme::contrastRatio(text, QColor::fromRgb(fill)))
            text = QColor::fromRgb(it.key());
    return {QColor::fromRgb(fill), text};
}

} // namespace

class ButtonStyleTest : public QObject {
    Q_OBJECT

private slots:
    void readableAndVisiblyDisabled_data() {
        QTest::addColumn<AmbrelAppearance>("appearance");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("flat");
        // What a flat button sits on: the window, or a card's control colour.
        QTest::addColumn<AmbrelTheme::Color>("surface");

        // Seven rows per appearance, fourteen in all; the prefix keeps the row names distinct.
        for (const auto appearance : {AmbrelAppearance::light, AmbrelAppearance::dark}) {
            const QByteArray name = appearance == AmbrelAppearance::light ? "light " : "dark ";
            QTest::newRow(name + "standard") << appearance << Kind::standard << false
                                             << AmbrelTheme::Color::windowBackground;
            QTest::newRow(name + "prominent") << appearance << Kind::prominent << false
                                              << AmbrelTheme::Color::windowBackground;
            QTest::newRow(name + "prominent on a card") << appearance << Kind::prominent << false
                                                        << AmbrelTheme::Color::controlBackground;
            QTest::newRow(name + "link on the window") << appearance << Kind::link << true
                                                       << AmbrelTheme::Color::windowBackground;
            QTest::newRow(name + "link on a card") << appearance << Kind::link << true
                                                   << AmbrelTheme::Color::controlBackground;
            QTest::newRow(name + "destructive") << appearance << Kind::destructive << false
                                                << AmbrelTheme::Color::windowBackground;
            QTest::newRow(name + "flat destructive") << appearance << Kind::destructive << true
                                                     << AmbrelTheme::Color::controlBackground;
        }
    }

    void readableAndVisiblyDisabled() {
        QFETCH(AmbrelAppearance, appearance);
        QFETCH(Kind, kind);
        QFETCH(bool, flat);
        QFETCH(AmbrelTheme::Color, surface);
        // Applied before the widgets exist, so they are built under the appearance being tested.
        AmbrelTheme::apply(appearance);
        const QColor behind = AmbrelTheme::color(surface, appearance);

        QWidget window;
        QPalette windowPalette = window.palette();
        // The window takes the row's surface colour, so a flat button is grabbed over the same
        // colour the palette checks use.
        windowPalette.setColor(QPalette::Window, behind);
        window.setPalette(windowPalette);
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("确认保存 Save"), &window);
        button->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::body));
        button->setFlat(flat);
        layout->addWidget(button);
        ButtonStyle::apply(button, kind);
        window.resize(240, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // From the palette: the text against what it sits on.
        const QPalette colours = button->palette();
        // A flat button without a fill of its own is judged against the surface: "link on a card"
        // uses the control background, not the palette's Button colour.
        const bool filled = kind == Kind::prominent || !flat;
        const auto fillOf = [&](QPalette::ColorGroup group) {
            return filled ? colours.color(group, QPalette::Button) : behind;
        };
        const QColor text = colours.color(QPalette::Active, QPalette::ButtonText);
        const QColor fill = fillOf(QPalette::Active);
        const double enabledRatio = AmbrelTheme::contrastRatio(text, fill, behind);
        QVERIFY2(enabledRatio >= 4.5, qPrintable(QString::number(enabledRatio)));
        const QColor disabledText = colours.color(QPalette::Disabled, QPalette::ButtonText);
        const QColor disabledFill = fillOf(QPalette::Disabled);
        const double disabledRatio = AmbrelTheme::contrastRatio(disabledText, disabledFill, behind);
        // An upper limit here: disabled text must stay under 3.0 while enabled text reaches 4.5,
        // so the two states cannot look alike.
        QVERIFY2(disabledRatio < 3.0, qPrintable(QString::number(disabledRatio)));
        if (kind == Kind::prominent)
            QVERIFY(AmbrelTheme::contrastRatio(fill, disabledFill, behind) >= 2.0);

        // As painted: the same holds for the pixels the user sees.
        const Painted on = painted(window, *button);
        const double paintedRatio = AmbrelTheme::contrastRatio(on.text, on.fill);
        QVERIFY2(paintedRatio >= 4.5, qPrintable(QString::number(paintedRatio)));
        // Grabbed pixels are already blended, so the palette fill is laid over the surface before
        // comparing. A ratio of 1 means equal luminance; 1.05 leaves room for rounding.
        if (kind == Kind::prominent)
            QVERIFY2(AmbrelTheme::contrastRatio(on.fill, AmbrelTheme::composited(fill, behind)) < 1.05,
                     qPrintable(on.fill.name()));
        button->setEnabled(false);
        const Painted off = painted(window, *button);
        QVERIFY2(AmbrelTheme::contrastRatio(off.text, off.fill) < 3.0, qPrintable(off.text.name()));
    }

    void contrastRatioFollowsTheDefinition() {
        // Each luminance gets 0.05 added: (1 + 0.05) / (0 + 0.05) = 21.
        QCOMPARE(AmbrelTheme::contrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(AmbrelTheme::contrastRatio(Qt::white, Qt::white), 1.0);
        // Order does not matter, and a translucent text is laid over its fill.
        QCOMPARE(AmbrelTheme::contrastRatio(Qt::white, Qt::black), 21.0);
        QCOMPARE(AmbrelTheme::contrastRatio(QColor(0, 0, 0, 0), Qt::white), 1.0);
        // This blue has a luminance of about 0.211, so 1.05 / 0.261 gives about 4.02.
        QVERIFY(qAbs(AmbrelTheme::contrastRatio(QColor(0, 122, 255), Qt::white) - 4.02) < 0.01);
    }
};

QTEST_MAIN(ButtonStyleTest)
#include "tst_ButtonStyle.moc"
