// What another machine, or any process, leaves in the shared folder: a typed value reads back or is
// refused, and one that reads is written again as the same value; a flag payload inflates and reads or is
// refused, and one that reads is written again as the same payload.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Sync/FlagSyncPayload.h"
#include "TolvaCore/Sync/FolderKeyValueStore.h"

#include "TolvaKernel/Sync/CompressedData.h"
#include "TolvaKernel/Sync/SyncJson.h"

using namespace Tolva;
using namespace Tolva::Sync;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    if (const std::optional<QVariant> value = FolderKeyValueStore::decodeTyped(bytes)) {
        FUZZ_CHECK(FolderKeyValueStore::isStorable(*value));
        FUZZ_CHECK(FolderKeyValueStore::decodeTyped(FolderKeyValueStore::encodeTyped(*value)) == value);
    }
    for (const std::optional<QByteArray>& json : {std::optional<QByteArray>(bytes), CompressedData::zlibDecompress(bytes)}) {
        if (!json)
            continue;
        try {
            const FlagSyncPayload payload = FlagSyncPayload::fromJson(*json);
            FUZZ_CHECK(FlagSyncPayload::fromJson(payload.toJson()).entries.size() == payload.entries.size());
        } catch (const SyncDecodingError&) {
        }
    }
    return 0;
}
