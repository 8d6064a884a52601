// A row of buttons that wraps on a narrow column: every button keeps its
// whole label, the trailing one keeps to the right, the lines never overlap,
// and the height asked for is the height taken.
#include "support/FlowLayout.h"

#include <QPushButton>
#include <QTest>
#include <QWidget>

class FlowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void wrapsWithoutCutting_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::newRow("all on one line") << 1000 << 1;
        QTest::newRow("the trailing button on a line of its own") << -1 << 2;
        QTest::newRow("narrower than any two") << 10 << 3;
    }
    void wrapsWithoutCutting() {
        QFETCH(int, width);
        QFETCH(int, lines);
        QWidget holder;
        auto* layout = new FlowLayout(&holder, 8, 6);
        auto* confirm = new QPushButton(QStringLiteral("Confirm and save"), &holder);
        auto* later = new QPushButton(QStringLiteral("Not now"), &holder);
        auto* remove = new QPushButton(QStringLiteral("Delete local record…"), &holder);
        layout->addWidget(confirm);
        layout->addWidget(later);
        layout->addTrailingWidget(remove);
        // Room for the first two and not the third.
        if (width < 0)
            width = confirm->sizeHint().width() + 8 + later->sizeHint().width() + 8;
        width = std::max(width, layout->minimumSize().width());
        const int height = layout->heightForWidth(width);
        holder.resize(width, height);
        layout->setGeometry(QRect(0, 0, width, height));

        QList<int> tops;
        for (QPushButton* button : {confirm, later, remove}) {
            QCOMPARE(button->width(), button->sizeHint().width());
            QVERIFY2(holder.rect().contains(button->geometry()), qPrintable(button->text()));
            if (!tops.contains(button->y()))
                tops.append(button->y());
        }
        QCOMPARE(tops.size(), lines);
        QCOMPARE(remove->geometry().right(), width - 1);
        QCOMPARE(confirm->x(), 0);
        QVERIFY(!confirm->geometry().intersects(later->geometry()));
        QVERIFY(!later->geometry().intersects(remove->geometry()));
        QCOMPARE(std::max({confirm->geometry().bottom(), later->geometry().bottom(), remove->geometry().bottom()}) + 1,
                 height);
    }
};

QTEST_MAIN(FlowLayoutTest)
#include "tst_FlowLayout.moc"
