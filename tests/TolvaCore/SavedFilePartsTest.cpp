// The checksum of the search's saved files: the same in every process, and changed by any damage.
#include "TolvaCore/Library/Reading/SavedFileParts.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdint>

using namespace Tolva;

namespace {

std::uint64_t checksumOf(const QByteArray& first, const QByteArray& second)
{
    SavedFileParts::Checksum sum;
    sum.add(first.constData(), std::size_t(first.size()));
    sum.add(second.constData(), std::size_t(second.size()));
    return sum.value();
}

QByteArray sample()
{
    QByteArray bytes;
    for (int at = 0; at < 100; ++at)
        bytes.append(char(at * 7 + 3));
    return bytes;
}

// A launch reads what the one before saved: the value may not depend on the process (as Qt's hashes
// do, through a seed of their own), so it is pinned here. Changing it needs a new format of both files.
TEST(SavedFilePartsChecksum, IsTheSameInEveryProcess)
{
    EXPECT_EQ(checksumOf(sample(), sample().left(13)), 0xad409acdeff92736ULL);
}

TEST(SavedFilePartsChecksum, SeesAFlippedMovedOrMissingByte)
{
    const QByteArray bytes = sample();
    const std::uint64_t whole = checksumOf(bytes, bytes.left(13));
    for (qsizetype at : {qsizetype(0), qsizetype(31), qsizetype(32), qsizetype(95), qsizetype(99)}) {
        QByteArray flipped = bytes;
        flipped[at] = char(flipped[at] ^ 1);
        EXPECT_NE(checksumOf(flipped, bytes.left(13)), whole) << "flipped at " << at;
    }
    EXPECT_NE(checksumOf(bytes.left(99), bytes.left(13)), whole) << "missing";
    EXPECT_NE(checksumOf(bytes.left(99), bytes.mid(99) + bytes.left(13)), whole) << "moved between parts";
    EXPECT_NE(checksumOf(bytes.left(13), bytes), whole) << "parts swapped";
}

} // namespace
