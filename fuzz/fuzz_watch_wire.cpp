// A message from the other end of the watch link: decoded whole or refused, and what decodes encodes to
// bytes that decode to the same value.
#include "fuzz/FuzzCheck.h"

#include "TolvaKernel/Watch/WatchSyncWire.h"

using namespace Tolva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    try {
        const WatchSyncDelta delta = WatchSyncWire::decodeDelta(bytes);
        const QByteArray again = WatchSyncWire::encode(delta);
        FUZZ_CHECK(WatchSyncWire::encode(WatchSyncWire::decodeDelta(again)) == again);
    } catch (const WatchSyncWire::WireError&) {
    }
    try {
        const WatchSyncStatus status = WatchSyncWire::decodeStatus(bytes);
        FUZZ_CHECK(WatchSyncWire::decodeStatus(WatchSyncWire::encode(status)) == status);
    } catch (const WatchSyncWire::WireError&) {
    }
    return 0;
}
