// Playlist files match songs by file name, then artist and title, then title; an unreadable one gives nothing.
#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Import/PlaylistFileImporter.h"
#include "TolvaCore/PlaylistFiles/PlaylistFileReader.h"

#include <QTemporaryDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Checks how playlist entries are matched to library songs, and what the importer's small helpers
// return for missing input. Songs are built in memory from a path and tags, so no audio file is
// needed. Playlist text goes through PlaylistFileReader::parse, the entries and the song list go
// to PlaylistFileImporter::songs, and the matches are compared by title.
SongPtr song(const QString& path, const QString& title, std::optional<QString> artist, std::optional<QString> albumArtist = std::nullopt)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(path);
    parameters.title = title;
    parameters.artistName = std::move(artist);
    parameters.albumArtistName = std::move(albumArtist);
    return ArchivableSong::make(parameters, std::nullopt, false);
}

QStringList titles(const SongList& songs)
{
    QStringList result;
    // A song without a title still adds an empty string, so the list keeps one item per song.
    for (const SongPtr& song : songs)
        result << song->title().value_or(QString());
    return result;
}

} // namespace

TEST(PlaylistFileImporter, MatchesByFileNameThenArtistAndTitleThenTitle)
{
    // The first two songs share a file name but differ in title, so the result shows which was
    // chosen. Night Drive has different artist and album artist, and the entries below name one
    // each.
    const SongList library{
        song(QStringLiteral("/music/Artists/A/x/01 Café.mp3"), QStringLiteral("Café"), QStringLiteral("Zoe")),
        song(QStringLiteral("/music/other/01 Café.mp3"), QStringLiteral("Second copy"), QStringLiteral("Zoe")),
        song(QStringLiteral("/music/b.flac"), QStringLiteral("Night Drive"), QStringLiteral("Guest"), QStringLiteral("The Band")),
        song(QStringLiteral("/music/c.flac"), QStringLiteral("Lonely"), std::nullopt),
        song(QStringLiteral("/music/100% pure.mp3"), QStringLiteral("Pure"), std::nullopt),
    };
    // The doubled backslashes are C++ escapes; the parser sees a Windows path, of which only the
    // last part can match here.
    const std::vector<PlaylistFileEntry> entries = PlaylistFileReader::parse(QStringLiteral(
        "#EXTM3U\n"
        "#EXTINF:10,Whatever\n"
        "C:\\Users\\me\\Music\\01 CAFE.mp3\n"          // file name, case and accents ignored, first song wins
        "#EXTINF:10,The Band - Night Drive\n"            // artist - title
        "/elsewhere/missing.flac\n"
        "#EXTINF:10,Night Drive - Guest\n"               // title - artist
        "nothing.flac\n"
        "#EXTINF:10,lonely\n"                            // title alone
        "none.flac\n"
        "100%25%20pure.mp3\n"                            // percent escapes decoded
        "#EXTINF:10,Nobody - Nothing\n"
        "nomatch.flac\n"
        "#EXTINF:10,Lonely\n"));                         // trailing info without a location
    // Matches follow the playlist's order and repeats are kept: Night Drive and Lonely each appear
    // twice. The Nobody - Nothing entry matches no step and leaves no gap.
    EXPECT_EQ(titles(PlaylistFileImporter::songs(entries, library)),
              (QStringList{QStringLiteral("Café"), QStringLiteral("Night Drive"), QStringLiteral("Night Drive"),
                           QStringLiteral("Lonely"), QStringLiteral("Pure"), QStringLiteral("Lonely")}));
}

TEST(PlaylistFileImporter, AnUnreadableFileGivesNoEntriesAndTheNameIsTheFileName)
{
    QTemporaryDir folder;
    // A missing file yields an empty list, not an error the caller must handle.
    EXPECT_TRUE(PlaylistFileImporter::readPlaylist(folder.path() + QStringLiteral("/missing.m3u")).empty());
    EXPECT_EQ(PlaylistFileImporter::playlistName(folder.path() + QStringLiteral("/Road Trip.m3u8")), QStringLiteral("Road Trip"));
    // One absent part means no key at all, while an empty string that is present still gives a
    // key, itself empty.
    EXPECT_FALSE(PlaylistFileImporter::matchKey({QStringLiteral("a"), std::nullopt}));
    EXPECT_EQ(PlaylistFileImporter::matchKey({QString()}), QString());
}
