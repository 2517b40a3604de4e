// Another machine's library text: read whole or refused, and every file name it hands on stays inside a folder.
// Read as it inflates, the same text is refused or read alike.
#include "fuzz/FuzzCheck.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Library/Export/LibraryWirePayload.h"
#include "TolvaKernel/Sync/CompressedData.h"
#include "TolvaKernel/Sync/SyncJson.h"
#include "TolvaModel/Entities/Playlist.h"

using namespace Tolva;

namespace {

// How many entities each section list and the playlists hold.
std::vector<std::size_t> shapeOf(const PortableLibrary& library)
{
    // The counts go into one flat list in a fixed order, so two libraries can be compared with ==.
    // Song sections of 2 and 3, no album or artist sections and one playlist of 4 songs give {2,
    // 3, 4}.
    std::vector<std::size_t> shape;
    for (const auto& section : library.sortedSongs())
        shape.push_back(section.size());
    for (const auto& section : library.sortedAlbums())
        shape.push_back(section.size());
    for (const auto& section : library.sortedArtists())
        shape.push_back(section.size());
    for (const auto& playlist : library.playlists())
        shape.push_back(playlist->songs().size());
    return shape;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    // Stays empty when decoding refuses the bytes. Only SyncDecodingError counts as a refusal;
    // another exception type would leave the function.
    std::optional<LibraryWirePayload> payload;
    try {
        payload = LibraryWirePayload::decode(bytes);
    } catch (const SyncDecodingError&) {
    }
    std::shared_ptr<PortableLibrary> streamed;
    const auto deflated = CompressedData::zlibCompress(bytes);
    if (deflated) {
        try {
            streamed = LibraryWirePayload::readDeflated(*deflated);
        } catch (const SyncDecodingError&) {
        }
        // Compared before the early return below, so that text refused by one reader must be
        // refused by the other too. When compression yields nothing, streamed stays null and both
        // comparisons are skipped.
        FUZZ_CHECK(bool(streamed) == payload.has_value());
    }
    if (!payload)
        return 0;
    const auto library = payload->portableLibrary();
    FUZZ_CHECK(library->sortedSongs().size() == payload->sortedSongs.size());
    FUZZ_CHECK(library->sortedAlbums().size() == payload->sortedAlbums.size());
    FUZZ_CHECK(library->playlists().size() == payload->playlists.size());
    for (const auto& song : library->songs()) {
        const auto* archived = dynamic_cast<const ArchivableSong*>(song.get());
        // The cast gives null for any other song type, so this check must come before archived is
        // used below.
        FUZZ_CHECK(archived && !archived->canMarkAsModified());
        // A song may have no file name; only one that is present has to pass the check.
        if (const auto filename = archived->filename())
            FUZZ_CHECK(ArchivableSong::isSafeFilename(*filename));
    }
    // Compares the number of entities in each list, not their contents.
    if (streamed)
        FUZZ_CHECK(shapeOf(*streamed) == shapeOf(*library));
    return 0;
}
