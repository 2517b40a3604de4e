// Another machine's library text: read whole or refused, and every file name it hands on stays inside a folder.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Library/Export/LibraryWirePayload.h"
#include "TolvaKernel/Sync/SyncJson.h"

using namespace Tolva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LibraryWirePayload payload;
    try {
        payload = LibraryWirePayload::decode(FuzzInput::bytes(data, size));
    } catch (const SyncDecodingError&) {
        return 0;
    }
    const auto library = payload.portableLibrary();
    FUZZ_CHECK(library->sortedSongs().size() == payload.sortedSongs.size());
    FUZZ_CHECK(library->sortedAlbums().size() == payload.sortedAlbums.size());
    FUZZ_CHECK(library->playlists().size() == payload.playlists.size());
    for (const auto& song : library->songs()) {
        const auto* archived = dynamic_cast<const ArchivableSong*>(song.get());
        FUZZ_CHECK(archived && !archived->canMarkAsModified());
        if (const auto filename = archived->filename())
            FUZZ_CHECK(ArchivableSong::isSafeFilename(*filename));
    }
    return 0;
}
