/*
 * Chooses the names shown for a song: a raw artist choice that ignores blankness, and two wrappers
 * that swap a blank or absent result for a placeholder.
 */
#include "TolvaModel/Library/LibraryUtilities.h"

#include "TolvaModel/Entities/SongSpec.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "VeskKitCore/Text/StringUtilities.h"

namespace Tolva {

QString effectiveArtistName(const SongSpec& song)
{
    const auto name = albumArtistOrArtistName(song);
    // The dereference relies on isNotBlank being false for an absent name.
    return VeskKitCore::isNotBlank(name) ? *name : EntityStrings::unknownArtist();
}

QString effectiveAlbumTitle(const SongSpec& song)
{
    const auto title = song.albumTitle();
    return VeskKitCore::isNotBlank(title) ? *title : EntityStrings::unknownAlbum();
}

std::optional<QString> albumArtistOrArtistName(const SongSpec& song)
{
    if (auto albumArtist = song.albumArtistName())
        return albumArtist;
    return song.artistName();
}

} // namespace Tolva
