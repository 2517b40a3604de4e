// Compressed bytes from elsewhere: each decoder gives a whole stream within the limit or nothing, and a
// container record reads only what it names.
#include "fuzz/FuzzCheck.h"

#include "TolvaKernel/Sync/CompressedData.h"
#include "TolvaKernel/Sync/CompressionStreams.h"

#include <QJsonDocument>

using namespace Tolva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    // A small limit, so that bombs are found quickly.
    constexpr qsizetype limit = 1 << 20;
    for (const auto algorithm : {CompressedData::Library::zlib, CompressedData::Library::lz4, CompressedData::Library::lzma}) {
        const auto decoded = CompressionStreams::decode(bytes, algorithm, limit);
        if (decoded) {
            FUZZ_CHECK(!decoded->isEmpty() && decoded->size() <= limit);
            const auto again = CompressedData::compress(*decoded, algorithm);
            if (again)
                FUZZ_CHECK(CompressionStreams::decode(*again, algorithm, limit) == decoded);
        }
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject()) {
        try {
            const CompressedData record = CompressedData::fromJson(document.object());
            FUZZ_CHECK(CompressedData::fromJson(record.toJson()) == record);
        } catch (const CompressedData::DecodingError&) {
        }
    }
    return 0;
}
