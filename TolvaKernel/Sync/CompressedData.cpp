/*
 * Turns bytes into a container that names its own encoding, and back. compressing tries one codec
 * and keeps the plain bytes when that does not help; toJson and fromJson carry the result as text,
 * and decompressed picks the decoder from the stored algorithm. The codec work is in
 * CompressionStreams, while the empty-input cases are settled here before it is called.
 */
#include "TolvaKernel/Sync/CompressedData.h"

#include "TolvaKernel/Sync/CompressionStreams.h"

#include <QJsonValue>

#include <array>
#include <cmath>

namespace Tolva {

namespace {

struct AlgorithmName {
    CompressedData::CompressionAlgorithm algorithm;
    const char* name;
};

// Read in both directions: toJson looks up the name, fromJson the algorithm. Changing a name makes
// containers already written under the old one fail with unknownAlgorithm.
constexpr std::array<AlgorithmName, 4> algorithmNames{{
    {CompressedData::CompressionAlgorithm::none, "none"},
    {CompressedData::CompressionAlgorithm::gzip, "gzip"},
    {CompressedData::CompressionAlgorithm::lz4, "lz4"},
    {CompressedData::CompressionAlgorithm::lzma, "lzma"},
}};

CompressedData::DecodingError decodingError(CompressedData::DecodingErrorCode code, const char* key)
{
    return CompressedData::DecodingError(code, QStringLiteral("Compressed data: bad or missing \"%1\"")
                                                   .arg(QLatin1String(key)));
}

QJsonValue required(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // An explicit JSON null counts as a missing key, not as a wrong type.
    if (value.isUndefined() || value.isNull())
        throw decodingError(CompressedData::DecodingErrorCode::missingKey, key);
    return value;
}

} // namespace

std::optional<QByteArray> CompressedData::compress(QByteArrayView bytes, Library algorithm)
{
    // An encoder would turn empty input into a few framing bytes, which decoding refuses because
    // they yield no output; returning empty here keeps the round trip whole.
    if (bytes.isEmpty())
        return QByteArray();
    return CompressionStreams::encode(bytes, algorithm);
}

std::optional<QByteArray> CompressedData::decompress(QByteArrayView bytes, Library algorithm)
{
    // The counterpart of compress: the step decoder would take empty input for a stream cut short.
    if (bytes.isEmpty())
        return QByteArray();
    return CompressionStreams::decode(bytes, algorithm, outputLimit);
}

std::optional<double> CompressedData::zlibCompressionRatio(QByteArrayView bytes)
{
    const auto compressed = zlibCompress(bytes);
    if (!compressed)
        return std::nullopt;
    return static_cast<double>(compressed->size()) / static_cast<double>(bytes.size());
}

bool CompressedData::looksLikeGzip(QByteArrayView bytes)
{
    // The casts matter where char is signed: 0x8B would otherwise compare as a negative number.
    // Output of zlibCompress is raw DEFLATE without this header, so this is no test for it.
    return bytes.size() >= 2 && quint8(bytes[0]) == 0x1F && quint8(bytes[1]) == 0x8B;
}

bool CompressedData::looksLikeZlib(QByteArrayView bytes)
{
    if (bytes.size() < 2 || quint8(bytes[0]) != 0x78)
        return false;
    const quint8 second = quint8(bytes[1]);
    return second == 0x01 || second == 0x9C || second == 0xDA;
}

CompressedData CompressedData::compressing(QByteArrayView bytes, bool preferSpeed)
{
    if (bytes.isEmpty())
        return {};
    const auto compressed = preferSpeed ? lz4Compress(bytes) : zlibCompress(bytes);
    // The result must be strictly smaller: 1000 bytes that encode to 1000 are stored plain. A
    // failed encoding takes the same way out, so the caller gets a usable container either way.
    if (compressed && compressed->size() < bytes.size())
        return {bytes.size(), preferSpeed ? CompressionAlgorithm::lz4 : CompressionAlgorithm::gzip, *compressed};
    return {bytes.size(), CompressionAlgorithm::none, bytes.toByteArray()};
}

std::optional<QByteArray> CompressedData::decompressed() const
{
    switch (algorithm) {
    // Plain bytes are returned as they are; outputLimit applies just to the decoding cases.
    case CompressionAlgorithm::none: return data;
    case CompressionAlgorithm::gzip: return zlibDecompress(data);
    case CompressionAlgorithm::lz4: return lz4Decompress(data);
    case CompressionAlgorithm::lzma: return lzmaDecompress(data);
    }
    return std::nullopt;
}

double CompressedData::compressionRatio() const
{
    // Avoids dividing by zero, and covers sizes from fromJson, which may be negative.
    if (originalSize <= 0)
        return 1.0;
    return static_cast<double>(data.size()) / static_cast<double>(originalSize);
}

QJsonObject CompressedData::toJson() const
{
    QString name;
    for (const auto& entry : algorithmNames) {
        if (entry.algorithm == algorithm)
            name = QLatin1String(entry.name);
    }
    return {{QStringLiteral("originalSize"), originalSize},
            {QStringLiteral("algorithm"), name},
            {QStringLiteral("data"), QString::fromLatin1(data.toBase64())}};
}

CompressedData CompressedData::fromJson(const QJsonObject& object)
{
    // All three keys are fetched before a type is checked, so a missing key is reported ahead of a
    // wrong type elsewhere.
    const QJsonValue size = required(object, "originalSize");
    const QJsonValue name = required(object, "algorithm");
    const QJsonValue data = required(object, "data");
    // The bound below is 2 to the 53rd; it also turns away infinity, which equals its own
    // truncation, so the later cast to qint64 stays in range.
    const double sizeValue = size.toDouble(std::nan(""));
    // Integers only, and only those a double holds exactly.
    if (!size.isDouble() || sizeValue != std::trunc(sizeValue) || std::fabs(sizeValue) > 9007199254740992.0)
        throw decodingError(DecodingErrorCode::wrongType, "originalSize");
    if (!name.isString())
        throw decodingError(DecodingErrorCode::wrongType, "algorithm");
    if (!data.isString())
        throw decodingError(DecodingErrorCode::wrongType, "data");
    // With the abort option a stray character fails the whole decoding instead of being skipped,
    // which would give silently altered bytes.
    const auto decoded = QByteArray::fromBase64Encoding(data.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw decodingError(DecodingErrorCode::wrongType, "data");
    // Names match exactly, so "LZ4" is unknown while "lz4" is found.
    for (const auto& entry : algorithmNames) {
        if (name.toString() == QLatin1String(entry.name))
            return {static_cast<qint64>(sizeValue), entry.algorithm, *decoded};
    }
    throw decodingError(DecodingErrorCode::unknownAlgorithm, "algorithm");
}

} // namespace Tolva
