#pragma once

#include "TolvaCore/Metadata/MetadataCacheEntry.h"

#include "VeskKitCore/Error.h"

#include <QByteArray>

#include <optional>

// The metadata cache's file: a JSON document compressed with zstd (plain JSON is read too).
namespace Tolva::MetadataCacheFile {

// Version 4 holds gains on ReplayGain's scale; a compressed file of another version is deleted.
inline constexpr qint64 version = 4;
inline constexpr const char* fileName = "metadata-cache-v3.bin";
// A file that decompresses to more than this is refused rather than filling memory.
inline constexpr qint64 maximumDocumentSize = qint64(1) << 30;

enum class CacheFileErrorCode { notJson, missingKey, wrongType, tooLarge };
using CacheFileError = VeskKitCore::ErrorOf<CacheFileErrorCode>;

struct Document {
    qint64 version = 0;
    double timestamp = 0;
    MetadataCacheTable entries;
};

// Compact JSON; every number reads back exactly.
QByteArray encode(const MetadataCacheTable& table, double timestamp);
// Throws CacheFileError. Loaded entries get `loadedAt` as their cachedAt.
Document decode(const QByteArray& json, double loadedAt);

QByteArray compress(const QByteArray& json);
// None when the bytes are not one zstd frame; throws CacheFileError when it would exceed the cap.
std::optional<QByteArray> decompress(const QByteArray& bytes);

// The current time in seconds since 2001-01-01 UTC.
double now();

} // namespace Tolva::MetadataCacheFile
