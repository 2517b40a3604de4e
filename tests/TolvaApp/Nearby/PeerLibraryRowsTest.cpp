// The rows a nearby device's library is listed by: its songs, albums, artists and playlists.
#include "Tolva/Nearby/PeerLibraryRows.h"

#include "TolvaCore/Library/Export/LibraryWirePayload.h"

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// Leaving the album or the album artist as nullopt builds a song that lacks that tag, which is how
// the cases below test the fallback from album artist to the song's own artist. The defaults
// describe the plain case, a visible song by "Band", so a call spells out only what makes its song
// differ.
SongWireEntry song(const char* title, const char* url, std::optional<QString> album, std::optional<QString> albumArtist,
                   const char* artist = "Band", bool hidden = false)
{
    SongWireEntry entry;
    entry.title = QString::fromUtf8(title);
    entry.assetURLString = QString::fromUtf8(url);
    entry.albumTitle = std::move(album);
    entry.albumArtistName = std::move(albumArtist);
    entry.artistName = QString::fromUtf8(artist);
    entry.isHidden = hidden;
    return entry;
}

AlbumWireEntry album(const char* title, std::optional<QString> artist)
{
    AlbumWireEntry entry;
    entry.title = QString::fromUtf8(title);
    entry.artistName = std::move(artist);
    return entry;
}

// Reduces rows to their text, so that one comparison checks the wording, the order and the number
// of rows together.
QStringList lines(const std::vector<PeerLibraryRow>& rows)
{
    QStringList out;
    for (const PeerLibraryRow& row : rows)
        out << row.line;
    return out;
}

// Keeps only the last part of each URL. That tells the songs apart because no two different songs
// in a test share a file name, but it doesn't check folder or scheme; the artwork check compares a
// whole URL instead.
QStringList files(const PeerLibraryRow& row)
{
    QStringList out;
    for (const QUrl& file : row.files)
        out << file.fileName();
    return out;
}

TEST(PeerLibraryRowsTest, SongsGoToTheirAlbumsAndOnlyTheirFilesCanBeAskedFor)
{
    const QString band = QStringLiteral("Band");
    LibraryWirePayload library;
    // The order matters: the cases further down address these albums as rows 0, 1 and 2.
    library.sortedAlbums = {{album("First", band), album("Mixed", std::nullopt), album("Same Title", QStringLiteral("Other"))}};
    library.sortedSongs = {{
        song("One", "file:///m/1.flac", QStringLiteral("First"), band),
        song("Two", "file:///m/2.flac", QStringLiteral("First"), std::nullopt), // its artist stands for the album's
        song("Stream", "https://example.org/3.mp3", QStringLiteral("First"), band),
        song("Secret", "file:///m/4.flac", QStringLiteral("First"), band, "Band", true),
        song("Guest", "file:///m/5.flac", QStringLiteral("Mixed"), std::nullopt, "Guest"), // a compilation's
        song("Lost", "file:///m/6.flac", QStringLiteral("Nowhere"), band),
        song("Echo", "file:///m/7.flac", QStringLiteral("Same Title"), QStringLiteral("Other"), ""),
    }};

    const PeerLibraryRows rows = PeerLibraryRows::of(library);
    EXPECT_EQ(lines(rows.albums), (QStringList{QStringLiteral("First — Band"), QStringLiteral("Mixed"), QStringLiteral("Same Title — Other")}));
    // Seven songs go in and six rows come out, since the hidden "Secret" is left out. "Lost" keeps
    // its row although no album is called "Nowhere", and "Echo", whose artist is an empty string,
    // gets its title without a dash.
    EXPECT_EQ(lines(rows.songs), (QStringList{QStringLiteral("One — Band"), QStringLiteral("Two — Band"), QStringLiteral("Stream — Band"),
                                             QStringLiteral("Guest — Guest"), QStringLiteral("Lost — Band"), QStringLiteral("Echo")}));

    // What one album row must offer: its files in song order, and as artwork the full URL of the
    // first of them.
    struct Case {
        std::size_t album;
        QStringList files;
        const char* artwork;
    };
    // Four songs name "First", but the stream and the hidden one drop out, leaving 1.flac and
    // 2.flac. 6.flac appears in no case because its album isn't listed.
    const Case cases[] = {
        {0, {QStringLiteral("1.flac"), QStringLiteral("2.flac")}, "file:///m/1.flac"},
        {1, {QStringLiteral("5.flac")}, "file:///m/5.flac"},
        {2, {QStringLiteral("7.flac")}, "file:///m/7.flac"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files(rows.albums[c.album]), c.files) << c.album;
        EXPECT_EQ(rows.albums[c.album].artwork, QUrl(QString::fromUtf8(c.artwork))) << c.album;
    }
    EXPECT_TRUE(rows.songs[2].files.isEmpty()); // a stream is no file of the device's library
    EXPECT_EQ(files(rows.songs[0]), QStringList{QStringLiteral("1.flac")});
}

TEST(PeerLibraryRowsTest, ArtistsAndPlaylistsOfferTheFilesOfTheirSongs)
{
    ArtistWireEntry band;
    band.name = QStringLiteral("Band");
    ArtistWireEntry crew;
    crew.name = QStringLiteral("Crew");
    LibraryWirePayload library;
    library.sortedArtists = {{band, crew}};
    // Of the four songs only "One" and "Two" can give a file: one goes to "Band" and the other to
    // "Crew".
    library.sortedSongs = {{
        song("One", "file:///m/1.flac", QStringLiteral("First"), QStringLiteral("Band")),
        song("Two", "file:///m/2.flac", QStringLiteral("Split"), QStringLiteral("Crew"), "Guest"), // no row of its own: its album artist's
        song("Secret", "file:///m/3.flac", QStringLiteral("First"), QStringLiteral("Band"), "Band", true),
        song("Stream", "https://example.org/4.mp3", QStringLiteral("First"), QStringLiteral("Band")),
    }};
    // These entries carry neither album nor album artist, so a playlist's files can't depend on
    // either.
    library.playlists = {{QStringLiteral("Road"), {song("Two", "file:///m/2.flac", std::nullopt, std::nullopt),
                                                  song("Stream", "https://example.org/4.mp3", std::nullopt, std::nullopt)}},
                         {QStringLiteral("Empty"), {}}};

    const PeerLibraryRows rows = PeerLibraryRows::of(library);
    // Asserted rather than expected, because the next lines index both rows and a shorter list
    // would be read past its end. "Guest" must not appear: only the names in sortedArtists make
    // rows.
    ASSERT_EQ(lines(rows.artists), (QStringList{QStringLiteral("Band"), QStringLiteral("Crew")}));
    EXPECT_EQ(files(rows.artists[0]), QStringList{QStringLiteral("1.flac")}); // neither the hidden song nor the stream
    EXPECT_EQ(files(rows.artists[1]), QStringList{QStringLiteral("2.flac")});
    ASSERT_EQ(lines(rows.playlists), (QStringList{QStringLiteral("Road"), QStringLiteral("Empty")}));
    EXPECT_EQ(rows.playlists[0].songCount, 2u); // the stream counts, though it cannot be sent
    EXPECT_EQ(files(rows.playlists[0]), QStringList{QStringLiteral("2.flac")});
    // A playlist without songs still gets its row, with a count of zero.
    EXPECT_EQ(rows.playlists[1].songCount, 0u);
}

} // namespace
