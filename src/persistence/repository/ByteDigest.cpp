#include "repository/ByteDigest.h"

#include <QHash>
#include <algorithm>

namespace {

// Two seeds, two independent 64-bit chains. A seed must not be zero: the
// library's fast hash is used only with one.
constexpr size_t firstSeed = size_t(0x9E3779B97F4A7C15ULL);
constexpr size_t secondSeed = size_t(0xC2B2AE3D27D4EB4FULL);

size_t chained(size_t chain, QByteArrayView block, size_t seed) {
    const size_t link[2] = {chain, qHashBits(block.data(), size_t(block.size()), seed)};
    return qHashBits(link, sizeof link, seed);
}

} // namespace

void ByteDigest::addBlock(Value& value, QByteArrayView block) {
    value.first = chained(value.first, block, firstSeed);
    value.second = chained(value.second, block, secondSeed);
    value.size += block.size();
}

void ByteDigest::add(QByteArrayView bytes) {
    if (!m_partial.isEmpty()) {
        const qsizetype taken = std::min(bytes.size(), blockSize - m_partial.size());
        m_partial.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
        if (m_partial.size() < blockSize)
            return;
        addBlock(m_blocks, m_partial);
        m_partial.resize(0);
    }
    while (bytes.size() >= blockSize) {
        addBlock(m_blocks, bytes.first(blockSize));
        bytes = bytes.sliced(blockSize);
    }
    if (!bytes.isEmpty()) {
        if (m_partial.capacity() < blockSize)
            m_partial.reserve(blockSize);
        m_partial.append(bytes);
    }
}

ByteDigest::Value ByteDigest::value() const {
    Value value = m_blocks;
    if (!m_partial.isEmpty())
        addBlock(value, m_partial);
    return value;
}

ByteDigest::Value ByteDigest::of(QByteArrayView bytes) {
    ByteDigest digest;
    digest.add(bytes);
    return digest.value();
}
