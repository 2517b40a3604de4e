// Bytes from the other end of the watch link's socket: taken as whole frames or refused, and every frame
// taken encodes back to exactly the bytes it came from.
#include "fuzz/FuzzCheck.h"

#include "WatchTransfer/Link/WatchLinkFrames.h"

using namespace Tolva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    QByteArrayView pending(bytes);
    QByteArray again;
    WatchLinkFrames::Frame frame;
    while (WatchLinkFrames::take(pending, frame) == WatchLinkFrames::ReadResult::frame) {
        FUZZ_CHECK(frame.body.size() <= WatchLinkFrames::maximumBody);
        again.append(WatchLinkFrames::encode(frame.type, frame.sequence, frame.body));
    }
    FUZZ_CHECK(again == bytes.left(bytes.size() - pending.size()));
    return 0;
}
