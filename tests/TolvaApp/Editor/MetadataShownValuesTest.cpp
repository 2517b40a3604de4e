// Values shown for several songs: the common one, or the marker where they differ; zero numbers show nothing.
#include "Tolva/Editor/MetadataShownValues.h"

#include "TolvaModel/Entities/Song.h"

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using Metadata::Key;
using Text = std::optional<QString>;

// Checks how the values of several songs are reduced to the one an editor row starts with. Songs
// are built in memory from named parameters, and fields left out play the part of missing values.
// The first test covers the reduction on bare values; the others cover it on songs, where number
// and count pairs are read apart from the single values and the compilation flag has a check of
// its own.
SongPtr song(Song::Parameters parameters)
{
    return std::make_shared<Song>(std::move(parameters));
}

TEST(MetadataShownValues, CommonValueOrTheMarker)
{
    const QString marker = Metadata::multipleValuesMarker;
    struct Case {
        std::vector<Text> values;
        Text common;
    };
    // An empty list and a list of nothing but absent values both give no value. An absent value
    // beside a present one is a difference in either order. The comparison minds case, and an
    // empty string is not the same as an absent value.
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{std::nullopt}, std::nullopt},
        {{QStringLiteral("a")}, QStringLiteral("a")},
        {{QStringLiteral("a"), QStringLiteral("a")}, QStringLiteral("a")},
        {{std::nullopt, std::nullopt}, std::nullopt},
        {{QStringLiteral("a"), std::nullopt}, marker},
        {{std::nullopt, QStringLiteral("a")}, marker},
        {{QStringLiteral("a"), QStringLiteral("A")}, marker},
        {{QString(), std::nullopt}, marker},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MetadataShownValues::commonValue(c.values), c.common);
}

TEST(MetadataShownValues, FieldsOfSongsThatAgreeAndDisagree)
{
    // The songs agree on artist, year, gain, disc number and track count. They differ in title and
    // track number, and the disc count and the compilation flag are each set on one song only.
    const SongList songs{song({.title = QStringLiteral("One"),
                               .artistName = QStringLiteral("Ann"),
                               .albumTrackNumber = 1,
                               .albumTrackCount = 12,
                               .discNumber = 1,
                               .yearReleased = 1999,
                               .partOfCompilation = true,
                               .normalizationGainDb = -3.5f}),
                         song({.title = QStringLiteral("Two"),
                               .artistName = QStringLiteral("Ann"),
                               .albumTrackNumber = 2,
                               .albumTrackCount = 12,
                               .discNumber = 1,
                               .discCount = 2,
                               .yearReleased = 1999,
                               .normalizationGainDb = -3.5f})};
    const QString marker = Metadata::multipleValuesMarker;
    EXPECT_EQ(MetadataShownValues::displayValue(songs, Key::title), marker);
    EXPECT_EQ(MetadataShownValues::displayValue(songs, Key::artistName), QStringLiteral("Ann"));
    EXPECT_EQ(MetadataShownValues::displayValue(songs, Key::yearReleased), QStringLiteral("1999"));
    // The gain is written with two decimals, so -3.5 becomes "-3.50".
    EXPECT_EQ(MetadataShownValues::displayValue(songs, Key::normalizationGainDb), QStringLiteral("-3.50"));
    // Neither song has a genre, which is agreement on nothing and so gives no marker.
    EXPECT_EQ(MetadataShownValues::displayValue(songs, Key::genre), std::nullopt);
    // Track numbers have no single display value, although both songs carry one; they come from
    // numberPairValues.
    EXPECT_EQ(MetadataShownValues::displayValue(songs, Key::trackNumber), std::nullopt);
    // Number and count are reduced separately: 1 and 2 give the marker, while 12 and 12 give "12".
    const auto track = MetadataShownValues::numberPairValues(songs, Key::trackNumber);
    EXPECT_EQ(track.number, marker);
    EXPECT_EQ(track.count, QStringLiteral("12"));
    const auto disc = MetadataShownValues::numberPairValues(songs, Key::discNumber);
    EXPECT_EQ(disc.number, QStringLiteral("1"));
    // Only the second song has a disc count, and a missing count against 2 is a difference.
    EXPECT_EQ(disc.count, marker);
    EXPECT_FALSE(MetadataShownValues::allSongsArePartOfCompilation(songs));
    EXPECT_TRUE(MetadataShownValues::allSongsArePartOfCompilation({songs.front()}));
    // With no songs there is none that fails the condition, so the answer is true.
    EXPECT_TRUE(MetadataShownValues::allSongsArePartOfCompilation({}));
}

TEST(MetadataShownValues, ZeroNumbersShowNothing)
{
    // The song sets only its title, and its unset track number and count must come out absent, not
    // as "0".
    const auto pair = MetadataShownValues::numberPairValues({song({.title = QStringLiteral("x")})}, Key::trackNumber);
    EXPECT_EQ(pair.number, std::nullopt);
    EXPECT_EQ(pair.count, std::nullopt);
}

} // namespace
