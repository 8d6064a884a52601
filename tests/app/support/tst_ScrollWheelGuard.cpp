// A wheel over a combo or spin box in a scrolling page scrolls the page
// until the box has the focus.
#include "support/ScrollWheelGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// One notch down over the middle of `widget`.
void turnWheel(QWidget* widget) {
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The value a box shows, whichever kind it is.
int valueOf(QWidget* box) {
    if (auto* combo = qobject_cast<QComboBox*>(box))
        return combo->currentIndex();
    return static_cast<QSpinBox*>(box)->value();
}

} // namespace

class tst_ScrollWheelGuard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ScrollWheelGuard::install(); }

    void boxesInAScrollingPage_data() {
        QTest::addColumn<bool>("combo");
        QTest::newRow("combo box") << true;
        QTest::newRow("spin box") << false;
    }
    void boxesInAScrollingPage() {
        QFETCH(bool, combo);
        QScrollArea area;
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        QWidget* box = nullptr;
        if (combo) {
            auto* c = new QComboBox;
            c->addItems({QStringLiteral("OpenAI"), QStringLiteral("Anthropic"), QStringLiteral("Other")});
            box = c;
        } else {
            auto* s = new QSpinBox;
            s->setRange(0, 100);
            s->setValue(50);
            box = s;
        }
        auto* other = new QSpinBox;
        layout->addWidget(other);
        layout->addWidget(box);
        layout->addSpacing(3000);
        area.setWidget(page);
        area.resize(300, 200);
        area.show();
        area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        QCOMPARE(box->focusPolicy(), Qt::StrongFocus);
        const int before = valueOf(box);

        // Passing over it while another widget has the focus: the page moves.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        turnWheel(box);
        QCOMPARE(valueOf(box), before);
        QVERIFY(area.verticalScrollBar()->value() > 0);
        QVERIFY(!box->hasFocus());

        // Focused by the user, it takes the wheel.
        const int scrolled = area.verticalScrollBar()->value();
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        turnWheel(box);
        QVERIFY(valueOf(box) != before);
        QCOMPARE(area.verticalScrollBar()->value(), scrolled);
    }

    // Outside a scrolling page nothing moves in its place.
    void aBoxOutsideAScrollingPageKeepsTheWheel() {
        QComboBox combo;
        combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        turnWheel(&combo);
        QCOMPARE(combo.currentIndex(), 1);
    }
};

QTEST_MAIN(tst_ScrollWheelGuard)
#include "tst_ScrollWheelGuard.moc"
