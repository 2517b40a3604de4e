#pragma once

#include "VeskKitCore/Error.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>

namespace Tolva {

// Compression of what goes to other machines, and a self-describing container of compressed bytes.
// No shared state: any thread may call these at once. Failure is an empty result; the caller picks the
// fallback.
struct CompressedData {
    // The constants by which callers and peers name an algorithm.
    enum class Library : int { zlib = 0x205, lz4 = 0x100, lzma = 0x306 };
    // How a container's bytes are encoded; stored by name. "gzip" is a raw DEFLATE stream, not a gzip file.
    enum class CompressionAlgorithm { none, gzip, lz4, lzma };

    // Decompression stops with nothing once its output would pass this.
    static constexpr qsizetype outputLimit = qsizetype(512) * 1024 * 1024;

    // zlib is a raw DEFLATE stream (no header, no checksum); LZ4 and LZMA are the LZ4 frame and xz
    // formats. Empty input gives empty output; an encoding that would not fit in the input's size plus
    // 64 bytes is a failure.
    static std::optional<QByteArray> compress(QByteArrayView bytes, Library algorithm);
    // Streamed in 64 KiB steps; nothing for a corrupt or truncated stream, one that decodes to nothing,
    // or one whose output would pass outputLimit. Never sized by what the stream declares.
    static std::optional<QByteArray> decompress(QByteArrayView bytes, Library algorithm);

    static std::optional<QByteArray> zlibCompress(QByteArrayView bytes) { return compress(bytes, Library::zlib); }
    static std::optional<QByteArray> zlibDecompress(QByteArrayView bytes) { return decompress(bytes, Library::zlib); }
    static std::optional<QByteArray> lz4Compress(QByteArrayView bytes) { return compress(bytes, Library::lz4); }
    static std::optional<QByteArray> lz4Decompress(QByteArrayView bytes) { return decompress(bytes, Library::lz4); }
    static std::optional<QByteArray> lzmaCompress(QByteArrayView bytes) { return compress(bytes, Library::lzma); }
    static std::optional<QByteArray> lzmaDecompress(QByteArrayView bytes) { return decompress(bytes, Library::lzma); }

    // The zlib size over the input size (not a number for empty input); nothing when compression fails.
    static std::optional<double> zlibCompressionRatio(QByteArrayView bytes);
    static bool looksLikeGzip(QByteArrayView bytes);
    static bool looksLikeZlib(QByteArrayView bytes);

    CompressedData() = default;
    CompressedData(qint64 originalSize, CompressionAlgorithm algorithm, QByteArray data)
        : originalSize(originalSize), algorithm(algorithm), data(std::move(data)) {}
    // LZ4 when speed is preferred, else zlib; the bytes as they are when that gains nothing.
    static CompressedData compressing(QByteArrayView bytes, bool preferSpeed);

    // The stored bytes decoded; the stated original size is not trusted or checked.
    std::optional<QByteArray> decompressed() const;
    // Stored size over original size; 1 for an original size of 0 or less.
    double compressionRatio() const;
    double spaceSavingsPercent() const { return (1.0 - compressionRatio()) * 100.0; }

    // {"originalSize", "algorithm" by name, "data" as Base64}.
    QJsonObject toJson() const;
    enum class DecodingErrorCode { missingKey, wrongType, unknownAlgorithm };
    using DecodingError = VeskKitCore::ErrorOf<DecodingErrorCode>;
    // Throws DecodingError when a key is missing, a value has the wrong type or the algorithm is unknown.
    static CompressedData fromJson(const QJsonObject& object);

    qint64 originalSize = 0;
    CompressionAlgorithm algorithm = CompressionAlgorithm::none;
    QByteArray data;

    bool operator==(const CompressedData& other) const = default;
};

} // namespace Tolva
