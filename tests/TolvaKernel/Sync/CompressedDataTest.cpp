// Compressed data gives back what went in or nothing, stops at its output limit and reads back its JSON form.
#include "TolvaKernel/Sync/CompressedData.h"
#include "TolvaKernel/Sync/CompressionStreams.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <zlib.h>

using namespace Tolva;
using Library = CompressedData::Library;
using Algorithm = CompressedData::CompressionAlgorithm;

namespace {

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Random bytes
// leave a compressor almost nothing to save.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Repetitive text that compresses well. The last record is cut to reach the exact size, so the
// result is usually not valid JSON.
QByteArray text(qsizetype size)
{
    QByteArray bytes;
    for (int line = 0; bytes.size() < size; ++line)
        bytes += "{\"title\":\"Song " + QByteArray::number(line) + "\",\"artist\":\"The Ravens\"},";
    bytes.truncate(size);
    return bytes;
}

// A complete raw DEFLATE stream that holds no bytes.
QByteArray emptyDeflateStream()
{
    z_stream stream{};
    // Negative window bits ask zlib for raw DEFLATE, without the zlib header and checksum; 15
    // stands for a 32 KiB window.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    char buffer[64];
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // avail_out now holds the room left over, so 64 minus that is the number of bytes written.
    const QByteArray output(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
    deflateEnd(&stream);
    return output;
}

class CompressionRoundTrip : public testing::TestWithParam<Library> {};

TEST_P(CompressionRoundTrip, GivesBackWhatWentInAndNothingForDamage)
{
    const Library algorithm = GetParam();
    // An empty input must succeed with empty bytes. A result of nothing, which stands for failure,
    // would not compare equal to QByteArray().
    EXPECT_EQ(CompressedData::compress({}, algorithm), QByteArray());
    EXPECT_EQ(CompressedData::decompress({}, algorithm), QByteArray());
    // Larger than one 64 KiB step, so the buffer is refilled many times.
    const QByteArray input = text(1'000'000);
    const auto compressed = CompressedData::compress(input, algorithm);
    ASSERT_TRUE(compressed);
    // A million bytes have to shrink below 250,000, which shows that the data was really
    // compressed and not just wrapped.
    EXPECT_LT(compressed->size(), input.size() / 4);
    EXPECT_EQ(CompressedData::decompress(*compressed, algorithm), input);
    // Cut short, or with a byte changed in its middle: nothing, never a partial result.
    EXPECT_FALSE(CompressedData::decompress(compressed->left(compressed->size() / 2), algorithm));
    // With only the last byte gone nearly all the text could be decoded, yet the stream never
    // reaches its end, so the answer must still be nothing.
    EXPECT_FALSE(CompressedData::decompress(compressed->left(compressed->size() - 1), algorithm));
    EXPECT_FALSE(CompressedData::decompress(noise(5000), algorithm));
    // Bytes that cannot shrink do not fit in the input's size plus 64 bytes once encoded... or barely do.
    const QByteArray random = noise(300'000);
    // Both outcomes are accepted for noise: compress may give up, but whatever it does return has
    // to decode to the same bytes.
    if (const auto stored = CompressedData::compress(random, algorithm)) {
        EXPECT_EQ(CompressedData::decompress(*stored, algorithm), random);
    }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, CompressionRoundTrip, testing::Values(Library::zlib, Library::lz4, Library::lzma));

TEST(CompressedDataTest, ZlibIsARawDeflateStream)
{
    const QByteArray input = text(10'000);
    const auto compressed = CompressedData::zlibCompress(input);
    ASSERT_TRUE(compressed);
    // Raw DEFLATE has no two-byte zlib header, and the header check must agree.
    EXPECT_FALSE(CompressedData::looksLikeZlib(*compressed));
    // The buffer has exactly the input's size, so reaching Z_STREAM_END below also shows that the
    // stream holds no byte more than that.
    QByteArray inflated(input.size(), '\0');
    z_stream stream{};
    inflateInit2(&stream, -15);
    // next_in is a pointer to non-const bytes in zlib's structure, hence the const_cast; inflate
    // only reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed->data()));
    stream.avail_in = static_cast<uInt>(compressed->size());
    stream.next_out = reinterpret_cast<Bytef*>(inflated.data());
    stream.avail_out = static_cast<uInt>(inflated.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    inflateEnd(&stream);
    EXPECT_EQ(inflated, input);
    // A stream that holds nothing decodes to nothing, which is a failure.
    EXPECT_FALSE(CompressedData::zlibDecompress(emptyDeflateStream()));
}

// The limit is met exactly and passed by one byte, with a smaller limit than the program's so that the
// test does not hold half a gigabyte.
TEST(CompressedDataTest, StopsAtTheOutputLimit)
{
    // This is 196,708 bytes: three full 64 KiB steps and 100 bytes of a fourth, so the limit falls
    // inside a step and not on its edge.
    constexpr qsizetype limit = 3 * 65536 + 100;
    for (const Library algorithm : {Library::zlib, Library::lz4, Library::lzma}) {
        SCOPED_TRACE(int(algorithm));
        // Zeros compress to very little, so the encoded input is far below the limit and only the
        // decoded size can trip it.
        const auto atLimit = CompressedData::compress(QByteArray(limit, '\0'), algorithm);
        const auto overLimit = CompressedData::compress(QByteArray(limit + 1, '\0'), algorithm);
        ASSERT_TRUE(atLimit && overLimit);
        EXPECT_EQ(CompressionStreams::decode(*atLimit, algorithm, limit), QByteArray(limit, '\0'));
        EXPECT_FALSE(CompressionStreams::decode(*overLimit, algorithm, limit));
    }
    // 536,870,912 bytes are 512 MiB.
    EXPECT_EQ(CompressedData::outputLimit, 536'870'912);
}

TEST(CompressedDataTest, KeepsTheBytesWhenCompressionGainsNothing)
{
    EXPECT_EQ(CompressedData::compressing({}, false), CompressedData(0, Algorithm::none, {}));
    const QByteArray random = noise(4096);
    // Noise would not get smaller, so the record holds the original bytes under Algorithm::none,
    // with 4096 as its original size.
    EXPECT_EQ(CompressedData::compressing(random, false), CompressedData(4096, Algorithm::none, random));
    const QByteArray run(100'000, 'x');
    // The flag picks the algorithm: true favours speed and gives lz4, false gives gzip.
    for (const bool speed : {false, true}) {
        SCOPED_TRACE(speed);
        const auto record = CompressedData::compressing(run, speed);
        EXPECT_EQ(record.algorithm, speed ? Algorithm::lz4 : Algorithm::gzip);
        EXPECT_EQ(record.originalSize, run.size());
        EXPECT_LT(record.compressionRatio(), 1.0);
        // Saving over 90 percent means that the 100,000 bytes take up less than 10,000.
        EXPECT_GT(record.spaceSavingsPercent(), 90.0);
        EXPECT_EQ(record.decompressed(), run);
    }
    // A default record has an original size of zero. Its ratio is defined as 1 and its savings as
    // 0, so callers get no division by zero.
    const CompressedData empty;
    EXPECT_EQ(empty.compressionRatio(), 1.0);
    EXPECT_EQ(empty.spaceSavingsPercent(), 0.0);
    // Unlike the record's own ratio, this function answers NaN for empty input. The optional does
    // hold a value, and std::isnan is needed because NaN equals nothing, itself included.
    EXPECT_TRUE(std::isnan(*CompressedData::zlibCompressionRatio({})));
    EXPECT_LT(*CompressedData::zlibCompressionRatio(run), 0.01);
}

TEST(CompressedDataTest, ItsJsonFormRoundTripsAndRefusesWhatItCannotRead)
{
    const auto record = CompressedData::compressing(text(5000), false);
    EXPECT_EQ(CompressedData::fromJson(record.toJson()), record);
    // This record is put together by hand, with the original size passed in, so that lzma goes
    // through the JSON form as well.
    const auto lzma = CompressedData(5000, Algorithm::lzma, *CompressedData::lzmaCompress(text(5000)));
    EXPECT_EQ(CompressedData::fromJson(lzma.toJson()).decompressed(), text(5000));
    EXPECT_EQ(record.toJson().value(QStringLiteral("algorithm")).toString(), QStringLiteral("gzip"));

    using Code = CompressedData::DecodingErrorCode;
    // Builds a copy of the good record's JSON with a single key changed, or removed when the value
    // is Undefined, so each case below has just one fault.
    const auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject object = record.toJson();
        if (value.isUndefined())
            object.remove(QLatin1String(key));
        else
            object.insert(QLatin1String(key), value);
        return object;
    };
    // An absent key is told apart from one that is present but unusable. 1.5 is a number but not a
    // whole one, the text "10" is not converted to a number, and an asterisk is not in the base64
    // alphabet.
    const std::vector<std::pair<QJsonObject, Code>> refused = {
        {with("algorithm", QStringLiteral("zip")), Code::unknownAlgorithm},
        {with("algorithm", QJsonValue::Undefined), Code::missingKey},
        {with("data", QJsonValue::Undefined), Code::missingKey},
        {with("originalSize", QJsonValue::Undefined), Code::missingKey},
        {with("originalSize", 1.5), Code::wrongType},
        {with("originalSize", QStringLiteral("10")), Code::wrongType},
        {with("data", QStringLiteral("not*base64")), Code::wrongType},
    };
    for (std::size_t index = 0; index < refused.size(); ++index) {
        SCOPED_TRACE(index);
        // The error is caught by hand because its code has to be compared as well; ADD_FAILURE is
        // reached only when nothing was thrown.
        try {
            CompressedData::fromJson(refused[index].first);
            ADD_FAILURE() << "decoded";
        } catch (const CompressedData::DecodingError& error) {
            EXPECT_EQ(error.code(), refused[index].second);
        }
    }
}

TEST(CompressedDataTest, RecognisesContainerHeaders)
{
    EXPECT_TRUE(CompressedData::looksLikeGzip(QByteArray::fromHex("1f8b08")));
    EXPECT_FALSE(CompressedData::looksLikeGzip(QByteArray::fromHex("1f")));
    // A zlib header read as a big-endian number must be a multiple of 31: 0x7801 is 31 × 991,
    // while 0x7802, refused below, leaves a remainder of 1.
    for (const char* header : {"7801", "789c", "78da"})
        EXPECT_TRUE(CompressedData::looksLikeZlib(QByteArray::fromHex(header)));
    EXPECT_FALSE(CompressedData::looksLikeZlib(QByteArray::fromHex("7802")));
    // The right first byte is not enough, since the check needs both.
    EXPECT_FALSE(CompressedData::looksLikeZlib(QByteArray::fromHex("78")));
}

} // namespace
