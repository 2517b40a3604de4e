// Placeholder names stay fixed, and the album artist and album title stand in as a listener expects.
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"
#include "TolvaModel/Library/LibraryUtilities.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Checks the fixed placeholder names and the functions that choose which artist or album text
// stands for a song. Songs are built with only an artist, album artist and album title, any of
// which may be absent. The cases separate absent text from blank text, since the two lead to
// different choices.
Song song(std::optional<QString> artist, std::optional<QString> albumArtist, std::optional<QString> album = std::nullopt)
{
    return Song(Song::Parameters{.assetUrl = QUrl(QStringLiteral("file:///a.mp3")),
                                 .artistName = std::move(artist),
                                 .albumArtistName = std::move(albumArtist),
                                 .albumTitle = std::move(album)});
}

// Absent text; QString() in the table below is present but empty, which counts as blank.
const std::optional<QString> noText;

} // namespace

TEST(EntityStringsTest, PlaceholdersComeFromTheMetadataTableAndStayFixed)
{
    EXPECT_EQ(EntityStrings::unknownArtist(), QStringLiteral("Unknown Artist"));
    EXPECT_EQ(EntityStrings::unknownAlbum(), QStringLiteral("Unknown Album"));
    EXPECT_EQ(EntityStrings::variousArtists(), QStringLiteral("Various Artists"));
    // Compares addresses, so both calls must return a reference to one lasting object.
    EXPECT_EQ(&EntityStrings::unknownArtist(), &EntityStrings::unknownArtist()) << "looked up once";
}

TEST(EntityStringsTest, EffectiveArtistNamePrefersTheAlbumArtistEvenWhenBlank)
{
    const QString unknown = EntityStrings::unknownArtist();
    struct Case {
        std::optional<QString> artist, albumArtist;
        QString shown;
        std::optional<QString> albumArtistOrArtist;
    };
    // Two results are expected because blanks are treated differently. With artist "Track" and
    // album artist "  ", the blank album artist still wins: albumArtistOrArtistName returns the
    // two spaces as they are, while effectiveArtistName turns them into the placeholder. Only an
    // absent album artist lets the track's artist through.
    const Case cases[] = {
        {QStringLiteral("Track"), noText, QStringLiteral("Track"), QStringLiteral("Track")},
        {QStringLiteral("Track"), QStringLiteral("Album"), QStringLiteral("Album"), QStringLiteral("Album")},
        {QStringLiteral("Track"), QStringLiteral("  "), unknown, QStringLiteral("  ")},
        {QStringLiteral("Track"), QString(), unknown, QString()},
        {noText, noText, unknown, noText},
        {QStringLiteral("   "), noText, unknown, QStringLiteral("   ")},
        {noText, QStringLiteral("\tTabbed"), QStringLiteral("\tTabbed"), QStringLiteral("\tTabbed")}, // a tab is content
    };
    for (const Case& c : cases) {
        const Song s = song(c.artist, c.albumArtist);
        EXPECT_EQ(effectiveArtistName(s), c.shown);
        EXPECT_EQ(albumArtistOrArtistName(s), c.albumArtistOrArtist);
    }
}

TEST(EntityStringsTest, EffectiveAlbumTitleReplacesAbsentOrBlankTitles)
{
    const QString unknown = EntityStrings::unknownAlbum();
    EXPECT_EQ(effectiveAlbumTitle(song(noText, noText, noText)), unknown);
    // A title of a single space counts as blank and gives the same placeholder as an absent one.
    EXPECT_EQ(effectiveAlbumTitle(song(noText, noText, QStringLiteral(" "))), unknown);
    EXPECT_EQ(effectiveAlbumTitle(song(noText, noText, QStringLiteral("LP"))), QStringLiteral("LP"));
}
