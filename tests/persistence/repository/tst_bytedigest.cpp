#include "repository/ByteDigest.h"

#include <QtTest>

namespace {

// Bytes long enough for several blocks and a partial one, none of them
// alike, so that a block moved or swapped would show.
QByteArray sample() {
    QByteArray bytes(3 * 65536 + 1234, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + i / 977) & 0xff);
    return bytes;
}

// The bytes added in pieces of `cut` bytes (the last one shorter).
ByteDigest::Value inPieces(QByteArrayView bytes, qsizetype cut) {
    ByteDigest digest;
    for (qsizetype at = 0; at < bytes.size(); at += cut)
        digest.add(bytes.sliced(at, std::min(cut, bytes.size() - at)));
    return digest.value();
}

} // namespace

class ByteDigestTest : public QObject {
    Q_OBJECT
private slots:
    // Where the pieces were cut does not count.
    void sameBytesHoweverCut_data() {
        QTest::addColumn<qsizetype>("cut");
        QTest::newRow("one byte at a time") << qsizetype(1);
        QTest::newRow("record-sized") << qsizetype(317);
        QTest::newRow("a block") << qsizetype(65536);
        QTest::newRow("a block and one") << qsizetype(65537);
        QTest::newRow("larger than all") << qsizetype(1 << 20);
    }
    void sameBytesHoweverCut() {
        QFETCH(qsizetype, cut);
        const QByteArray bytes = sample();
        QCOMPARE(inPieces(bytes, cut), ByteDigest::of(bytes));
        QCOMPARE(ByteDigest::of(bytes).size, bytes.size());
    }

    // Any other bytes of the same length give another digest, wherever
    // they differ: in a whole block, at a block's edge, in the partial
    // block at the end.
    void otherBytesDiffer_data() {
        QTest::addColumn<qsizetype>("at");
        QTest::newRow("first byte") << qsizetype(0);
        QTest::newRow("last of a block") << qsizetype(65535);
        QTest::newRow("first of the next") << qsizetype(65536);
        QTest::newRow("inside the last block") << qsizetype(3 * 65536 + 100);
        QTest::newRow("last byte") << qsizetype(3 * 65536 + 1233);
    }
    void otherBytesDiffer() {
        QFETCH(qsizetype, at);
        const QByteArray bytes = sample();
        QByteArray other = bytes;
        other[at] = char(other.at(at) ^ 1);
        QVERIFY(ByteDigest::of(other) != ByteDigest::of(bytes));
        QVERIFY(inPieces(other, 317) != inPieces(bytes, 317));
    }

    // Blocks of the same bytes in another order, and bytes that only add
    // zeros, are not the same.
    void orderAndLengthCount() {
        const QByteArray a(65536, 'a');
        const QByteArray b(65536, 'b');
        QVERIFY(ByteDigest::of(a + b) != ByteDigest::of(b + a));
        const QByteArray zeros(100, '\0');
        QVERIFY(ByteDigest::of(zeros) != ByteDigest::of(zeros + '\0'));
        QVERIFY(ByteDigest::of(QByteArray()) != ByteDigest::of(QByteArray(1, '\0')));
    }
};

QTEST_APPLESS_MAIN(ByteDigestTest)
#include "tst_bytedigest.moc"
