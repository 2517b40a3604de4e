/*
 * Gathers the library's present state into one content value, then renders it as a single JSON
 * object in a fixed key order. Gathering needs the database and the playlists and may throw;
 * rendering works only from the content and flag it is given and drives the encoder list by list.
 */
#include "TolvaCore/Library/Export/LibraryJSONWriter.h"

#include "TolvaCore/Library/Presentation/LibrarySections.h"
#include "TolvaCore/Library/Reading/LibraryPlaylists.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Export/LibraryWireEncoder.h"
#include "TolvaCore/Library/Export/PortablePlaylists.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Defaults/Defaults.h"

namespace Tolva {

LibraryJSONWriter::LibraryJSONWriter(LibraryContext& context, LibrarySections& sections, LibraryPlaylists& playlists)
    : context_(context), sections_(sections), playlists_(playlists)
{
}

QByteArray LibraryJSONWriter::writeLibraryJSON(bool includingUserState)
{
    // Comes first, so that a library without a database throws before any section is asked for.
    context_.requireDatabase("writeLibraryJSON");
    LibraryJSONContent content{
        .generatedAt = VeskKitCore::Clock::current().now(),
        .artistSections = sections_.sortedArtistSections(),
        .albumSections = sections_.sortedAlbumSections(),
        .songSections = sections_.sortedSongSections(),
        .playlists = PortablePlaylists::ofLibrary(context_).all(),
        .albumSortingInArtist = VeskKitCore::Defaults::integerFor(DefaultsKey::albumSortingInArtist()),
    };
    return writeDocument(content, includingUserState);
}

QByteArray LibraryJSONWriter::writeDocument(const LibraryJSONContent& content, bool includingUserState)
{
    // The buffer is local, so an exception from the encoder drops the text written so far.
    QByteArray buffer;
    LibraryWireEncoder encoder(buffer);
    // The encoder places commas only inside lists and entries; at this level each key after the
    // first carries its own leading comma in the literal.
    encoder.appendLiteral("{\"version\":");
    encoder.appendInteger(1);
    encoder.appendLiteral(",\"generatedAt\":");
    encoder.appendDate(content.generatedAt, "generatedAt");
    encoder.appendLiteral(",\"sortedArtists\":");
    encoder.appendList(content.artistSections, [&](const ArtistList& section) { encoder.appendArtistSection(section); });
    encoder.appendLiteral(",\"sortedAlbums\":");
    encoder.appendList(content.albumSections, [&](const AlbumList& section) { encoder.appendAlbumSection(section); });
    encoder.appendLiteral(",\"sortedSongs\":");
    // Hidden songs are dropped here, whatever the caller passed. A section left with none is still
    // written, as [], so the sections after it keep their positions.
    encoder.appendList(content.songSections, [&](const SongList& section) {
        encoder.appendSongSection(PortablePlaylists::withoutHiddenSongs(section), includingUserState);
    });
    encoder.appendLiteral(",\"playlists\":");
    encoder.appendList(content.playlists, [&](const PlaylistPtr& playlist) {
        encoder.appendPlaylist(playlist->name(), PortablePlaylists::withoutHiddenSongs(playlist->songs()));
    });
    encoder.appendLiteral(",\"albumSortingInArtist\":");
    encoder.appendInteger(content.albumSortingInArtist);
    encoder.appendLiteral("}");
    return buffer;
}

} // namespace Tolva
