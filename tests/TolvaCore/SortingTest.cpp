// Sorting: titles without articles, artists grouping their albums, undated albums apart, each setting honoured.
#include "CollationTestSupport.h"

#include "Support/TemporaryHome.h"

#include "TolvaCore/Library/Presentation/Sorting.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

using namespace Tolva;
using namespace CollationTesting;

namespace {

// Exercises Sorting on albums and songs built in memory. Static builders make objects that carry
// the fields a sort looks at, and a test then writes a raw sorting value to Defaults and calls
// sortedAlbumsWithSections. The sort reads its setting from Defaults instead of an argument, so
// the value has to be stored before the call. The result is a flat list plus its sections,
// compared as titles and, once joined again, against the flat list. albumsInArtistOrder and
// songsInAlbumOrder take their order as arguments and need no stored setting.
class SortingTest : public ::testing::Test {
protected:
    // A null title or artist becomes an absent optional, not an empty string, which is how the
    // untitled and unknown-artist cases are made.
    static AlbumPtr album(const char* title, const char* artist = nullptr, std::optional<int> year = std::nullopt,
                          bool compilation = false, SongList songs = {})
    {
        return std::make_shared<Album>(title ? std::optional<QString>(QString::fromUtf8(title)) : std::nullopt,
                                       artist ? std::optional<QString>(QString::fromUtf8(artist)) : std::nullopt,
                                       std::move(songs), compilation, 0, year);
    }

    static SongPtr song(const char* title, const char* albumTitle, int disc = 1, int track = 1)
    {
        Song::Parameters parameters;
        // Title, disc and track all go into the path, so "s1" on disc 1, track 5 becomes
        // /music/s1-1-5. The twins that share disc and track still get different URLs through
        // their titles.
        parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/%1-%2-%3").arg(title).arg(disc).arg(track));
        parameters.title = QString::fromUtf8(title);
        parameters.albumArtistName = QStringLiteral("Artist");
        // A null album title leaves the field unset, which makes a loose song.
        if (albumTitle)
            parameters.albumTitle = QString::fromUtf8(albumTitle);
        parameters.discNumber = disc;
        parameters.albumTrackNumber = track;
        return std::make_shared<Song>(parameters);
    }

    static SongPtr songAdded(int year)
    {
        SongPtr made = song("Track", "Any");
        // Midnight UTC on 1 January makes two songs of the same year tie exactly, so the tests can
        // check what breaks the tie.
        made->setDateAdded(QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::UTC));
        return made;
    }

    static QStringList titles(const AlbumList& albums)
    {
        QStringList result;
        // An untitled album is shown as "-", so the list keeps its length and a pattern can pick
        // such albums out.
        for (const AlbumPtr& album : albums)
            result << album->title().value_or(QStringLiteral("-"));
        return result;
    }

    // Puts the sections back together in order. When this equals the flat list, no album was lost,
    // repeated or moved between the two views.
    static AlbumList joined(const std::vector<AlbumList>& sections)
    {
        AlbumList all;
        for (const AlbumList& section : sections)
            all.insert(all.end(), section.begin(), section.end());
        return all;
    }

    // Takes a raw integer, not the enum, so that values no sorting has, such as 5 and -1, can be
    // stored too.
    static void setLibrarySorting(qint64 value)
    {
        VeskKitCore::Defaults::setInteger(value, DefaultsKey::albumSortingInLibrary());
    }

    // Members are built in declaration order, so home exists before english and is destroyed after
    // it.
    TestSupport::TemporaryHome home;
    LanguageScope english;
};

TEST_F(SortingTest, TitleOrderSkipsTheArticleAndSectionsByTitleForEveryOtherSettingValue)
{
    const AlbumList albums = {album("Zebra"), album("The Wall"), album("abbey road"), album(nullptr)};
    // 0 stands for title order; 5 and -1 lie outside the known values 0 to 4 and must give the
    // same result.
    for (const qint64 setting : {qint64(0), qint64(5), qint64(-1)}) {
        setLibrarySorting(setting);
        const auto [ordered, sections] = Sorting::sortedAlbumsWithSections(albums);
        // The untitled album is filtered out here because its place depends on the localized
        // unknown-album text; its section is checked below.
        EXPECT_EQ(titles(ordered).filter(QRegularExpression("^[^-]")),
                  QStringList({"abbey road", "The Wall", "Zebra"}))
            << setting;
        // Title order returns the whole index, empty sections included. The assertion stops the
        // test before the lookups below could index past the end.
        ASSERT_EQ(int(sections.size()), sectionCount()) << setting;
        EXPECT_EQ(titles(sections[sectionTitled("W")]), QStringList{"The Wall"});
        EXPECT_EQ(joined(sections), ordered);
        // An untitled album sorts and indexes as the unknown-album text.
        const int unknownSection = IndexedCollation::current()->sectionFor(EntityStrings::unknownAlbum());
        EXPECT_TRUE(std::ranges::count(sections[unknownSection], albums[3]));
    }
}

TEST_F(SortingTest, ArtistOrderGroupsByArtistAndOrdersEachArtistsAlbumsByTheInArtistSetting)
{
    setLibrarySorting(1);
    // The Beatles albums are scattered through the input and one has no year, so both the grouping
    // and the placing of undated albums show in the result.
    const AlbumList albums = {album("Help!", "The Beatles", 1965), album("Gold", "Abba", 1992),
                              album("Yellow", "The Beatles"),      album("Hits", nullptr, 2001, true),
                              album("Abbey Road", "The Beatles", 1969), album("Lost", nullptr)};
    struct Case {
        qint64 inArtist;
        QStringList beatles;
    };
    // With 0 the newest comes first: 1969, 1965, then the album without a year. With 1 the order
    // turns round and the undated album leads. For 2 and 7 the expected list is the alphabetical
    // one, which here equals the list for 0.
    const Case cases[] = {{0, {"Abbey Road", "Help!", "Yellow"}},
                          {1, {"Yellow", "Help!", "Abbey Road"}},
                          {2, {"Abbey Road", "Help!", "Yellow"}},
                          {7, {"Abbey Road", "Help!", "Yellow"}}};
    for (const Case& c : cases) {
        VeskKitCore::Defaults::setInteger(c.inArtist, DefaultsKey::albumSortingInArtist());
        const auto [ordered, sections] = Sorting::sortedAlbumsWithSections(albums);
        const QStringList order = titles(ordered);
        // Abba's one album and the three by The Beatles fill the first four places; the two albums
        // without an artist follow.
        EXPECT_EQ(order.mid(0, 4), QStringList{"Gold"} + c.beatles) << c.inArtist;
        // The compilation gathers under the various-artists text, the other under the unknown artist.
        const bool variousFirst = VeskKitCore::LocalizedPrefixes::localizedCaseInsensitiveCompare(
                                      EntityStrings::variousArtists(), EntityStrings::unknownArtist()) < 0;
        // The order of the last two is worked out from the localized texts, so the test does not
        // depend on their wording.
        EXPECT_EQ(order.mid(4), variousFirst ? QStringList({"Hits", "Lost"}) : QStringList({"Lost", "Hits"}));
        ASSERT_EQ(int(sections.size()), sectionCount());
        // The artist's article is skipped as well: The Beatles are indexed under B, not T.
        EXPECT_EQ(titles(sections[sectionTitled("B")]), c.beatles);
        EXPECT_EQ(titles(sections[sectionTitled("A")]), QStringList{"Gold"});
        EXPECT_EQ(joined(sections), ordered);
    }
}

TEST_F(SortingTest, DateAndYearOrdersGiveTwoSectionsWithTheUndatedAlbumsByName)
{
    setLibrarySorting(2);
    // The date of an album comes from its songs, so the albums without songs, Zulu and Alpha, are
    // the undated ones.
    const AlbumList byDate = {album("Old", nullptr, {}, false, {songAdded(2020)}),
                              album("Zulu", nullptr, {}, false),
                              album("Tie B", nullptr, {}, false, {songAdded(2021)}),
                              album("New", nullptr, {}, false, {songAdded(2023)}),
                              album("Tie A", nullptr, {}, false, {songAdded(2021)}),
                              album("Alpha", nullptr, {}, false)};
    auto [dated, dateSections] = Sorting::sortedAlbumsWithSections(byDate);
    // 2023 comes first, then the two of 2021 by title although Tie B was given first, then 2020,
    // and last the undated ones by title.
    EXPECT_EQ(titles(dated), QStringList({"New", "Tie A", "Tie B", "Old", "Alpha", "Zulu"}));
    ASSERT_EQ(dateSections.size(), 2u);
    EXPECT_EQ(titles(dateSections[1]), QStringList({"Alpha", "Zulu"}));

    setLibrarySorting(3);
    const AlbumList byYear = {album("Later", nullptr, 1990), album("None B"), album("Same B", nullptr, 2000),
                              album("Same A", nullptr, 2000), album("None A")};
    auto [yeared, yearSections] = Sorting::sortedAlbumsWithSections(byYear);
    // The two albums of 2000 are ordered by title and precede 1990; those without a year follow,
    // again by title.
    EXPECT_EQ(titles(yeared), QStringList({"Same A", "Same B", "Later", "None A", "None B"}));
    ASSERT_EQ(yearSections.size(), 2u);
    EXPECT_EQ(titles(yearSections[0]), QStringList({"Same A", "Same B", "Later"}));

    // Either section may be empty, but both are there.
    EXPECT_EQ(Sorting::sortedAlbumsWithSections({}).second.size(), 2u);
}

TEST_F(SortingTest, ShuffleGivesOneSectionWithANewPermutationAtEveryCall)
{
    setLibrarySorting(4);
    AlbumList albums;
    for (int index = 0; index < 30; ++index)
        albums.push_back(album(QByteArray::number(index).constData()));
    const auto [first, sections] = Sorting::sortedAlbumsWithSections(albums);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0], first);
    EXPECT_TRUE(std::is_permutation(first.begin(), first.end(), albums.begin(), albums.end()));
    // With 30 albums the chance of drawing the same permutation twice is 1 in 30!, so this
    // comparison does not fail by luck in practice.
    EXPECT_NE(Sorting::sortedAlbumsWithSections(albums).first, first);
}

TEST_F(SortingTest, YearOrdersPlaceAlbumsWithoutAYearAfterOrBeforeThePositiveYears)
{
    const AlbumList albums = {album("No year B"), album("Year 1999", nullptr, 1999), album("Zero A", nullptr, 0),
                              album("Year 2001", nullptr, 2001), album("No year A")};
    // A year of 0 counts as no year: Zero A is ordered by title among the undated albums, not by
    // its number.
    EXPECT_EQ(titles(Sorting::albumsInArtistOrder(albums, 0)),
              QStringList({"Year 2001", "Year 1999", "No year A", "No year B", "Zero A"}));
    // Only the years turn round. The undated group moves to the front but keeps its ascending
    // titles.
    EXPECT_EQ(titles(Sorting::albumsInArtistOrder(albums, 1)),
              QStringList({"No year A", "No year B", "Zero A", "Year 1999", "Year 2001"}));
    // Without an order the years play no part and titles alone decide.
    EXPECT_EQ(titles(Sorting::albumsInArtistOrder(albums, std::nullopt)),
              QStringList({"No year A", "No year B", "Year 1999", "Year 2001", "Zero A"}));
}

TEST_F(SortingTest, SongsFollowTheAlbumListWithLooseSongsFirstAndUnlistedAlbumsLast)
{
    // Second is listed before First on purpose: the songs must follow the list, not the album
    // titles.
    const AlbumList albums = {album("Second", "Artist"), album("First", "Artist")};
    const SongPtr unlisted = song("u", "Elsewhere");
    const SongPtr loose = song("l", nullptr);
    const SongPtr secondDisc = song("s2", "Second", 2, 1);
    // Track 5 of disc 1 has to come before track 1 of disc 2, so the disc is compared before the
    // track.
    const SongPtr firstTrack = song("s1", "Second", 1, 5);
    const SongPtr twinA = song("ta", "First", 1, 3);
    const SongPtr twinB = song("tb", "First", 1, 3);
    const SongList ordered =
        Sorting::songsInAlbumOrder({unlisted, twinA, secondDisc, loose, firstTrack, twinB}, albums);
    EXPECT_EQ(ordered, SongList({loose, firstTrack, secondDisc, twinA, twinB, unlisted}));
}

TEST_F(SortingTest, NonTextSortFieldsAndAlbumSortingTitles)
{
    // The range runs past both ends of the valid values 2 to 4, so each boundary is tested from
    // both sides.
    for (qint64 raw = -1; raw <= 6; ++raw) {
        const auto field = Sorting::nonStringFromRawValue(raw);
        EXPECT_EQ(field.has_value(), raw >= 2 && raw <= 4) << raw;
        if (field) {
            EXPECT_EQ(qint64(*field), raw);
        }
    }
    // Each pair holds a string key and its table. The expectation goes through the same localized
    // lookup, so translations may change without touching the test. The array hides the fixture's
    // titles helper inside this test.
    const std::pair<Album::Sorting, std::pair<const char*, const char*>> titles[] = {
        {Album::Sorting::albumTitle, {"Sort.ByAlbumTitle", "Metadata"}},
        {Album::Sorting::artistName, {"Sort.ByArtistName", "Metadata"}},
        {Album::Sorting::dateAdded, {"Sort.ByRecentlyAdded", "Metadata"}},
        {Album::Sorting::releaseYear, {"Sort.ByReleaseYear", "Metadata"}},
        {Album::Sorting::shuffle, {"Shuffle", "PlayerView"}},
    };
    for (const auto& [sorting, key] : titles)
        EXPECT_EQ(Sorting::albumSortingTitle(sorting),
                  VeskKitCore::localizedString(QString::fromUtf8(key.first), QString::fromUtf8(key.second)))
            << key.first;
}

} // namespace
