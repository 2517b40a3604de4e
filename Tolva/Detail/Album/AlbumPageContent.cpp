/*
 * Turns album and song entities into the plain values the album page shows, with fallbacks for
 * missing names and numbers. The functions touch no widgets and keep no state, so the page can
 * call them from a background job as well as from the GUI thread.
 */
#include "Tolva/Detail/Album/AlbumPageContent.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include <limits>

namespace Tolva::AlbumPageContent {

namespace {

bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

QString subtitleOf(const Album& album, const Song& song)
{
    if (album.isCompilation())
        return song.albumArtistName().value_or(song.artistName().value_or(QString()));
    // Outside compilations a song names its artist just when that adds something: a guest's name
    // is shown, one equal to the album artist or blank gives an empty subtitle.
    const auto artist = song.artistName();
    if (isBlank(artist) || artist == song.albumArtistName())
        return {};
    return *artist;
}

} // namespace

AlbumHeaderContent header(const Album& album)
{
    AlbumHeaderContent content;
    const auto title = album.title();
    content.title = title && !title->isEmpty() ? *title : EntityStrings::unknownAlbum();
    const auto artist = album.artistName();
    content.artistEnabled = artist && !artist->isEmpty();
    if (content.artistEnabled)
        content.artist = *artist;
    else
        content.artist = album.isCompilation() ? EntityStrings::variousArtists() : EntityStrings::unknownArtist();
    if (const auto year = album.releaseYear())
        content.year = QString::number(*year);
    return content;
}

DetailSongRows rows(const Album& album, const SongList& songs)
{
    std::vector<DetailSongRow> result;
    result.reserve(songs.size());
    for (std::size_t index = 0; index < songs.size(); ++index) {
        const Song& song = *songs[index];
        // Zero, negative numbers and the largest int count as missing; such a song at index 2 gets
        // the number 3.
        const int track = song.albumTrackNumber();
        // Tracks without a number count by their place.
        const qint64 number = track > 0 && track != std::numeric_limits<int>::max() ? track : static_cast<qint64>(index) + 1;
        result.push_back({songs[index], static_cast<qint64>(index), QString::number(number), song.title().value_or(QString()),
                          subtitleOf(album, song), DisplayUtilities::durationString(song.playbackDuration())});
    }
    // Shared and const, so the list can pass from the job to the GUI thread without copying the
    // rows.
    return std::make_shared<const std::vector<DetailSongRow>>(std::move(result));
}

} // namespace Tolva::AlbumPageContent
