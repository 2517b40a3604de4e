// Playlist file entries match songs by file name, then by artist and title, then by title.
#include "TolvaCore/PlaylistFiles/PlaylistFileMatcher.h"
#include "TolvaModel/Entities/Song.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Checks which song a PlaylistFileMatcher picks for a playlist entry. The helper builds songs from
// a path, a title and optional artist names; one matcher over four of them is asked about each
// table row, and then about a list of rows.
SongPtr song(const QString& path, const QString& title, std::optional<QString> albumArtist, std::optional<QString> artist)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(path);
    parameters.title = title;
    parameters.albumArtistName = std::move(albumArtist);
    parameters.artistName = std::move(artist);
    return std::make_shared<Song>(parameters);
}

TEST(PlaylistFileMatcherTest, MatchesByFileNameThenArtistAndTitleThenTitle)
{
    const SongPtr cafe = song(QStringLiteral("/m/A/Caf\u00E9.mp3"), QStringLiteral("Caf\u00E9"), QStringLiteral("Band"), QStringLiteral("Singer"));
    const SongPtr percent = song(QStringLiteral("/m/A/100%.mp3"), QStringLiteral("Hundred"), std::nullopt, QStringLiteral("Solo"));
    const SongPtr spaced = song(QStringLiteral("/m/A/a b.mp3"), QStringLiteral("Spaced"), std::nullopt, std::nullopt);
    // Has the same file name as cafe in another folder. The first row expects cafe, which comes
    // earlier in the matcher's list, so the order given to the matcher matters.
    const SongPtr twin = song(QStringLiteral("/m/B/Caf\u00E9.mp3"), QStringLiteral("Other"), std::nullopt, std::nullopt);
    const PlaylistFileMatcher matcher({cafe, percent, spaced, twin});
    const auto entry = [](std::optional<QString> path, std::optional<QString> info) {
        return PlaylistFileEntry{std::move(path), std::move(info), -1};
    };
    // A path that matches no song, such as gone.mp3, leaves the choice to the info text. Artist
    // and title are accepted in either order, and cafe is found by its track artist although it
    // also has an album artist.
    const struct {
        const char* name;
        PlaylistFileEntry entry;
        SongPtr expected;
    } cases[] = {
        {"file name, case and accents aside", entry(QStringLiteral("C:\\Music\\CAFE.MP3"), std::nullopt), cafe},
        {"a plain name with %", entry(QStringLiteral("x/100%.mp3"), std::nullopt), percent},
        {"an escaped name", entry(QStringLiteral("x/a%20b.mp3"), std::nullopt), spaced},
        {"artist - title", entry(QStringLiteral("gone.mp3"), QStringLiteral("singer - cafe")), cafe},
        {"title - artist", entry(std::nullopt, QStringLiteral("Hundred - Solo")), percent},
        {"title alone", entry(std::nullopt, QStringLiteral("spaced")), spaced},
        {"nothing", entry(QStringLiteral("gone.mp3"), QStringLiteral("Nobody - Nothing")), nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matcher.song(c.entry), c.expected) << c.name;
    // Rows are picked by index, so reordering the table changes this check. Row 6 matches nothing
    // and is left out of the result instead of standing there as null.
    EXPECT_EQ(matcher.songs({cases[0].entry, cases[6].entry, cases[4].entry}), (SongList{cafe, percent}));
}

} // namespace
