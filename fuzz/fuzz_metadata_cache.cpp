// The metadata cache file: any bytes (zstd or plain JSON) are read or refused without failing, gains
// read back within their limits, and what was read writes out and reads back the same.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Metadata/MetadataCacheFile.h"

#include <cmath>

using namespace Tolva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    MetadataCacheFile::Document document;
    try {
        const std::optional<QByteArray> json = MetadataCacheFile::decompress(bytes);
        document = MetadataCacheFile::decode(json ? *json : bytes, 1.0);
    } catch (const MetadataCacheFile::CacheFileError&) {
        return 0;
    }
    for (const auto& [path, entry] : document.entries) {
        FUZZ_CHECK(entry.record != nullptr);
        if (entry.record->normalizationGainDb)
            FUZZ_CHECK(std::isfinite(*entry.record->normalizationGainDb) && *entry.record->normalizationGainDb >= -24.0f
                       && *entry.record->normalizationGainDb <= 12.0f);
    }
    const MetadataCacheFile::Document again = MetadataCacheFile::decode(MetadataCacheFile::encode(document.entries, 0), 1.0);
    FUZZ_CHECK(again.entries.size() == document.entries.size());
    for (const auto& [path, entry] : document.entries) {
        const auto found = again.entries.find(path);
        FUZZ_CHECK(found != again.entries.end());
        FUZZ_CHECK(found->second.stamp == entry.stamp || std::isnan(entry.stamp.modificationDate));
        FUZZ_CHECK(found->second.record->albumTrackNumber == entry.record->albumTrackNumber);
        FUZZ_CHECK(found->second.record->title == entry.record->title);
    }
    return 0;
}
