#pragma once

#include <QByteArray>
#include <QByteArrayView>

// A digest of bytes given in pieces cut anywhere: the same bytes give the
// same digest however they come. It tells whether a file still holds bytes
// this process wrote without keeping them. Not cryptographic (nothing here
// guards against bytes made to match on purpose), and valid in this process
// only: the hash may differ between machines and versions of the library.
class ByteDigest {
public:
    struct Value {
        qint64 size = 0;
        size_t first = 0;
        size_t second = 0;
        friend bool operator==(const Value&, const Value&) = default;
    };

    void add(QByteArrayView bytes);
    // The digest of all the bytes added so far.
    Value value() const;
    static Value of(QByteArrayView bytes);

private:
    static void addBlock(Value& value, QByteArrayView block);
    // Hashed in blocks of one size, so that where the pieces were cut
    // does not count.
    static constexpr qsizetype blockSize = qsizetype(1) << 16;
    QByteArray m_partial;
    // Of the whole blocks so far.
    Value m_blocks;
};
