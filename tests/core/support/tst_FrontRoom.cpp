#include "support/FrontRoom.h"

#include <QString>
#include <QtTest>

class FrontRoomTest : public QObject {
    Q_OBJECT
private slots:
    void newestFirstInsertsMoveNothing_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("shared");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("one") << 1 << false;
        QTest::newRow("five thousand, own") << 5000 << false;
        QTest::newRow("five thousand, shared with the repository") << 5000 << true;
    }

    // The items come through whole and in order, and the room takes the
    // newest at the front without moving the others to a new block.
    void newestFirstInsertsMoveNothing() {
        QFETCH(int, size);
        QFETCH(bool, shared);
        QList<QString> items;
        for (int i = 0; i < size; ++i)
            items.append(QString::number(i));
        const QList<QString> expected = items;
        const QList<QString> other = shared ? items : QList<QString>();
        QList<QString> roomy = FrontRoom::withRoomAtFront(std::move(items));
        QCOMPARE(roomy, expected);
        if (shared)
            QCOMPARE(other, expected);
        if (size == 0)
            return;
        QVERIFY(roomy.isDetached());

        const QString* oldest = &roomy.constLast();
        for (int i = 0; i < 64; ++i)
            roomy.insert(0, QStringLiteral("new %1").arg(i));
        QCOMPARE(&roomy.constLast(), oldest);
        // A capture put back in the middle (its time moved) still fits.
        roomy.insert(roomy.size() / 2, QStringLiteral("middle"));
        QCOMPARE(roomy.size(), size + 65);
        QCOMPARE(roomy.constFirst(), QStringLiteral("new 63"));
        QCOMPARE(roomy.constLast(), expected.constLast());
    }
};

QTEST_APPLESS_MAIN(FrontRoomTest)
#include "tst_FrontRoom.moc"
