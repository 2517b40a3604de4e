#include "TolvaCore/Library/Export/LibraryWirePayload.h"

#include "TolvaCore/Library/Export/WirePayloadStream.h"

namespace Tolva {

LibraryWirePayload LibraryWirePayload::decode(const QByteArray& bytes)
{
    if (bytes.size() > sizeLimit)
        throw SyncDecodingError(SyncDecodingErrorCode::wrongType, QStringLiteral("The library text is too large"));
    LibraryWirePayload payload;
    WirePayloadStream stream(payload, [&payload](SongWireEntry&& entry, WireSongPlace place) {
        auto& songs = place.inPlaylist ? payload.playlists[place.index].songs : payload.sortedSongs[place.index];
        songs.push_back(std::move(entry));
    });
    stream.feed(bytes);
    stream.finish();
    return payload;
}

} // namespace Tolva
