// A binary message from a nearby device: told by its magic, read as its frame or refused with an error,
// never a crash; a manifest or library that reads back is framed again and reads back alike; a user-state
// frame cut to no categories carries none.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Nearby/Transport/SyncFrames.h"
#include "TolvaCore/Sync/PeerFrames.h"

using namespace Tolva;
using namespace Tolva::Sync;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray message = FuzzInput::bytes(data, size);
    const PeerFrameKind kind = PeerFrames::kindOf(message);
    if (kind == PeerFrameKind::manifest) {
        try {
            const LibraryManifest manifest = PeerFrames::readManifest(message);
            FUZZ_CHECK(PeerFrames::readManifest(PeerFrames::manifestFrame(manifest)).songs == manifest.songs);
        } catch (const PeerFrameError& error) {
            FUZZ_CHECK(error.code() == PeerFrameErrorCode::undecodable);
        }
        return 0;
    }
    const PeerFrameKind expected = kind == PeerFrameKind::none || kind == PeerFrameKind::olderCompressedArchive
                                       ? PeerFrameKind::library
                                       : kind;
    try {
        const LibraryWirePayload payload = PeerFrames::readLibraryPayload(message, expected);
        FUZZ_CHECK(kind == expected);
        if (kind == PeerFrameKind::userState) {
            try {
                const LibraryWirePayload bare = PeerFrames::readLibraryPayload(
                    PeerFrames::userStateFrame(Multipeer::unpackFrame(message), {}), PeerFrameKind::userState);
                for (const auto& section : bare.sortedSongs)
                    for (const SongWireEntry& song : section)
                        FUZZ_CHECK(!song.isFavorite && !song.playCount && !song.dateAdded);
            } catch (const PeerFrameError&) {
            }
        }
        static_cast<void>(payload);
    } catch (const PeerFrameError& error) {
        if (kind != expected)
            FUZZ_CHECK(error.code() == PeerFrameErrorCode::olderArchiveForm);
        else
            FUZZ_CHECK(error.code() == PeerFrameErrorCode::undecodable);
    }
    return 0;
}
