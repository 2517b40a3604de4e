// Search results: the most specific section first, prefix matches lead, accents ignored, each song once.
#include "BrowseTesting.h"

#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/SectionHeaderPainter.h"
#include "Tolva/Browse/Search/SearchResults.h"
#include "Tolva/Browse/Search/SearchResultsPane.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "TolvaCore/Library/LibraryStateForTests.h"
#include "TolvaCore/Library/Reading/LibraryReadCaches.h"
#include "TolvaUI/Cells/CellRoles.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include <QPixmap>

#include <QListView>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Tolva;

// Builds search results from hand-made rows and checks their order, then drives the list model and
// the pane that show them. The plain cases fill a SearchResults::Found, partly with values and
// partly with callbacks, and pass it with a query to SearchResults::build; counters in the
// callbacks show how much was read. The sections that come out go to a SearchResultsModel, which
// puts a title row before a filled section and makes songs and albums a page at a time. The pane
// cases use the inherited library and a clock moved by hand: search, advance by the delay, finish
// the work, read the rows.
SongPtr searchSong(const QString& title)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl(QStringLiteral("file:///music/") + title);
    parameters.title = title;
    return std::make_shared<Song>(parameters);
}

// A stored song as the search files it; the identifier is its title.
SearchSongGroups::Row songRow(const QString& title, const QString& album = {}, const QString& albumArtist = {}, int track = 0,
                              int disc = 1)
{
    SearchSongGroups::Row row;
    row.identifier = title;
    row.title = title;
    // An empty album or album artist leaves the field as a new row has it, instead of storing an
    // empty text. That is how the cases describe a song without an album.
    if (!album.isEmpty())
        row.albumTitle = album;
    if (!albumArtist.isEmpty())
        row.albumArtist = albumArtist;
    row.disc = disc;
    row.track = track;
    return row;
}

// The library of these rows, the songs found by title among them.
SearchResults::Found foundIn(std::vector<SearchSongGroups::Row> rows, const QStringList& titleMatches = {}, int* reads = nullptr)
{
    SearchResults::Found found;
    // The groups are built once with version 1 and shared by the callback, so each call hands out
    // the same object. Tests that compare versions depend on that 1. The counter is captured as a
    // pointer and has to outlive the returned Found.
    auto groups = std::make_shared<const SearchSongGroups>(1, std::move(rows));
    found.groups = [groups, reads] {
        if (reads)
            ++*reads;
        return groups;
    };
    found.songs = FoundSongs(std::vector<QString>(titleMatches.begin(), titleMatches.end()), {});
    return found;
}

AlbumPtr searchAlbum(const QString& title, SongList songs = {})
{
    // Every album made here is by "Band". The songs of an album are found by title and artist
    // together, so rows meant for it have to name "Band" as their album artist.
    return std::make_shared<Album>(title, QStringLiteral("Band"), std::move(songs), false, 1, std::nullopt);
}

ArtistPtr searchArtist(const QString& name, SongList songs = {})
{
    return std::make_shared<Artist>(name, AlbumList{}, std::move(songs));
}

std::vector<LibrarySection> kindsOf(const SearchResults::Sections& sections)
{
    std::vector<LibrarySection> kinds;
    // Keeps the order of the sections, empty ones included, because their order is what the
    // callers check.
    for (const auto& section : sections)
        kinds.push_back(section.kind);
    return kinds;
}

QStringList namesOf(const SearchResults::Section& section)
{
    // Reads the songs, the albums and the other items one after the other, so one helper serves
    // every kind of section. For songs it lists identifiers, which are the titles when the rows
    // come from songRow.
    QStringList names;
    for (const QString& identifier : section.songs.all())
        names << identifier;
    for (std::size_t album = 0; album < section.albums.size(); ++album)
        names << section.albums.summaryAt(album).title.value_or(QString());
    for (const MediaEntityPtr& item : section.items)
        names << item->name().value_or(QString());
    return names;
}

TEST(SearchResultsTest, TheMostSpecificSectionComesFirst)
{
    std::vector<SearchSongGroups::Row> rows;
    QStringList titles;
    for (int i = 0; i < 5; ++i) {
        titles << QStringLiteral("ab song %1").arg(i);
        rows.push_back(songRow(titles.back()));
    }
    // Five songs and "Abba" begin with the query, while "Slab" only contains it. The albums come
    // last although there is just one, so a prefix match outweighs a small number; between the two
    // sections that have one, the two artists come before the five songs.
    SearchResults::Found found = foundIn(rows, titles);
    found.artists = {searchArtist(QStringLiteral("Abba")), searchArtist(QStringLiteral("The Ab"))};
    found.albums = AlbumList{searchAlbum(QStringLiteral("Slab"))};
    EXPECT_EQ(kindsOf(SearchResults::build(QStringLiteral("ab"), found)),
              (std::vector{LibrarySection::artists, LibrarySection::songs, LibrarySection::albums}));

    // No prefix match anywhere: by how many were found, the empty section last.
    SearchResults::Found loose = foundIn({songRow(QStringLiteral("xq")), songRow(QStringLiteral("yq"))}, {"xq", "yq"});
    AlbumList looseAlbums;
    for (int i = 0; i < 7; ++i)
        looseAlbums.push_back(searchAlbum(QStringLiteral("album q%1").arg(i)));
    loose.albums = looseAlbums;
    // "xq", "yq" and "album q0" contain the query without beginning with it. Two songs then go
    // before seven albums, as the fewer matches are the more specific, and the artists with none
    // are still returned, at the end.
    EXPECT_EQ(kindsOf(SearchResults::build(QStringLiteral("q"), loose)),
              (std::vector{LibrarySection::songs, LibrarySection::albums, LibrarySection::artists}));
}

TEST(SearchResultsTest, PrefixMatchesLeadAndAccentsAreIgnored)
{
    SearchResults::Found found;
    // The album that should lead is given second, so the expected order cannot come from simply
    // keeping the input. The three queries differ in accent and case and have to give the same
    // result.
    found.albums = AlbumList{searchAlbum(QStringLiteral("Le Café")), searchAlbum(QStringLiteral("Café del Mar"))};
    for (const char* query : {"cafe", "café", "CAFÉ"}) {
        const auto sections = SearchResults::build(QString::fromUtf8(query), found);
        const auto albums = std::find_if(sections.begin(), sections.end(), [](const auto& s) { return s.kind == LibrarySection::albums; });
        ASSERT_NE(albums, sections.end());
        EXPECT_EQ(namesOf(*albums), (QStringList{"Café del Mar", "Le Café"})) << query;
        EXPECT_EQ(sections.front().kind, LibrarySection::albums) << query;
    }
}

TEST(SearchResultsTest, EverySongIsListedOnceAndAlbumArtistsJoinOnce)
{
    const auto artist = searchArtist(QStringLiteral("Band"));
    // "Blue" matches by title and is on a matching album; "Late" was stored after the groups were read
    // and is found by its title twice over.
    SearchResults::Found found = foundIn({songRow("Red", "Blue One", "Band", 2), songRow("Blue", "Blue One", "Band", 1),
                                          songRow("Green", "Blue Two", "Band", 1), songRow("Grey", "Other", "Blue Band", 1),
                                          songRow("Sky Blue", "Other", "Blue Band", 2)},
                                         {"Blue", "Late", "Sky Blue", "Late"});
    // Records the names looked up through the callback. Both matching albums are by "Band", which
    // must be asked for once, and "Blue Band" was already found as an artist and must not be asked
    // for at all.
    std::vector<QString> looked;
    found.artistsNamed = [&](const std::vector<QString>& names) {
        looked.insert(looked.end(), names.begin(), names.end());
        ArtistList artists;
        for (const QString& name : names)
            artists.push_back(name == QStringLiteral("Band") ? artist : nullptr);
        return artists;
    };
    found.albums = AlbumList{searchAlbum(QStringLiteral("Blue One")), searchAlbum(QStringLiteral("Blue Two"))};
    found.artists = {searchArtist(QStringLiteral("Blue Band"))};
    const auto sections = SearchResults::build(QStringLiteral("blue"), found);
    for (const auto& section : sections) {
        if (section.kind == LibrarySection::songs) {
            // "Blue" leads as a prefix match, "Sky Blue" follows, then "Late", which the groups do
            // not hold. After the title matches come the songs of the albums, Red from Blue One
            // and Green from Blue Two, and then Grey by Blue Band. Blue and Sky Blue turn up again
            // there and are not repeated.
            EXPECT_EQ(namesOf(section), (QStringList{"Blue", "Sky Blue", "Late", "Red", "Green", "Grey"}));
        }
        if (section.kind == LibrarySection::artists) {
            EXPECT_EQ(namesOf(section), (QStringList{"Blue Band", "Band"}));
        }
        if (section.kind == LibrarySection::artists) {
            // Subtitles are matched to artists by position, so an artist that joined through an
            // album needs one as well.
            EXPECT_EQ(section.subtitles.size(), static_cast<qsizetype>(section.items.size()));
        }
    }
    EXPECT_EQ(looked, std::vector<QString>{QStringLiteral("Band")});
}

// Songs found in a title index read at the groups' version are filed by their rows, and only those the
// groups do not hold (stored since) are read by identifier; found at another version, by identifier.
TEST(SearchResultsTest, TitleMatchesAtTheGroupsVersionAreFiledByRow)
{
    // Stands in for a title index that can name its matches in two ways, by identifier and by row.
    // It notes each position whose identifier is asked for, which shows the way that was taken.
    class Hits final : public FoundSongs::Identifiers {
    public:
        explicit Hits(std::uint64_t version) : version_(version) {}
        std::size_t size() const override { return identifiers_.size(); }
        QString at(std::size_t position) const override
        {
            asked.push_back(position);
            return identifiers_[position];
        }
        // Rows 20 and 50 are those of Blue and Sky Blue in the groups below. Row 35 falls between
        // 30 and 40 and belongs to no stored row, which marks "Late" as unknown to the groups.
        std::optional<FoundSongs::Rows> rows() const override { return FoundSongs::Rows{version_, {20, 35, 50}}; }
        // Mutable because at() is const and still has to note the question.
        mutable std::vector<std::size_t> asked;

    private:
        const std::uint64_t version_;
        // "Late" was stored after the groups were read, between two of their rows.
        const std::vector<QString> identifiers_{QStringLiteral("Blue"), QStringLiteral("Late"), QStringLiteral("Sky Blue")};
    };
    struct Case {
        std::uint64_t version;
        std::vector<std::size_t> asked;
    };
    // The groups have version 1. Found at version 1, only position 1 is read by identifier; found
    // at version 2, the row numbers cannot be matched with the groups and all three positions are
    // read.
    for (const Case& found : {Case{1, {1}}, Case{2, {0, 1, 2}}}) {
        std::vector<SearchSongGroups::Row> rows = {songRow("Red", "Blue One", "Band", 2), songRow("Blue", "Blue One", "Band", 1),
                                                   songRow("Green", "Blue Two", "Band", 1), songRow("Grey", "Other", "Band", 1),
                                                   songRow("Sky Blue", "Other", "Band", 2)};
        // Gives the rows the orders 10, 20, 30, 40 and 50, leaving gaps in which a later song can
        // lie.
        for (std::size_t at = 0; at < rows.size(); ++at)
            rows[at].order = std::int64_t(at + 1) * 10;
        SearchResults::Found songs = foundIn(rows);
        const auto hits = std::make_shared<const Hits>(found.version);
        songs.songs = FoundSongs(hits, {});
        songs.albums = AlbumList{searchAlbum(QStringLiteral("Blue One"))};
        const auto sections = SearchResults::build(QStringLiteral("blue"), songs);
        const auto section = std::find_if(sections.begin(), sections.end(), [](const auto& s) { return s.kind == LibrarySection::songs; });
        ASSERT_NE(section, sections.end());
        // The list is the same for both versions; only the reading differs. Red comes last,
        // through the album Blue One, while Green and Grey are on albums that were not found.
        EXPECT_EQ(namesOf(*section), (QStringList{"Blue", "Sky Blue", "Late", "Red"})) << found.version;
        EXPECT_EQ(hits->asked, found.asked) << found.version;
    }
}

// Matches far apart and close together are each filed at their own row.
TEST(SearchResultsTest, TitleMatchesByRowAreFoundAtAnyDistance)
{
    class Hits final : public FoundSongs::Identifiers {
    public:
        explicit Hits(std::vector<std::int64_t> rowids) : rowids_(std::move(rowids)) {}
        std::size_t size() const override { return rowids_.size(); }
        // Every match below has its row in the groups, so this text should not be needed. If a
        // match were missed and read by identifier, "unknown" would show up among the names.
        QString at(std::size_t) const override { return QStringLiteral("unknown"); }
        std::optional<FoundSongs::Rows> rows() const override { return FoundSongs::Rows{1, rowids_}; }

    private:
        const std::vector<std::int64_t> rowids_;
    };
    std::vector<SearchSongGroups::Row> rows;
    for (int at = 0; at < 1000; ++at) {
        rows.push_back(songRow(QStringLiteral("t%1").arg(at)));
        // Orders run 1, 4, 7 and so on, so a row's number is not its position: position 500 has
        // order 1501. A lookup that confused the two would file the wrong songs.
        rows.back().order = 3 * at + 1;
    }
    // The first list mixes neighbours with long jumps and ends on the last row, the second goes
    // straight to the last row, and the third jumps between two close pairs. Each search for a row
    // has to go on correctly from wherever the one before it ended.
    for (const std::vector<int>& matched : {std::vector<int>{0, 1, 2, 3, 500, 998, 999}, std::vector<int>{999}, std::vector<int>{7, 8, 263, 264, 900}}) {
        std::vector<std::int64_t> rowids;
        QStringList expected;
        for (const int at : matched) {
            rowids.push_back(3 * at + 1);
            expected << QStringLiteral("t%1").arg(at);
        }
        SearchResults::Found found = foundIn(rows);
        found.songs = FoundSongs(std::make_shared<const Hits>(rowids), {});
        const auto sections = SearchResults::build(QStringLiteral("t"), found);
        ASSERT_FALSE(sections.empty());
        // Every title begins with "t", so the prefix rule changes nothing and the songs keep their
        // row order.
        EXPECT_EQ(namesOf(sections.front()), expected) << matched.size();
    }
}

TEST(SearchResultsTest, TheSongsOfMatchingAlbumsAndArtistsComeInTheirOrderFromOneRead)
{
    int reads = 0;
    SearchResults::Found found = foundIn({songRow("Second", "Azure", "Band", 2), songRow("Elsewhere", "Azure", "Other Band", 1),
                                          songRow("First", "Azure", "Band", 1), songRow("Solo", "Single", "Azul Man", 1),
                                          songRow("Dusk", "Beta", "Azul Man", 1), songRow("Dawn", "alpha", "Azul Man", 2),
                                          songRow("Encore", "Azure", "Band", 1, 2)},
                                         {}, &reads);
    // The album is "Azure" by "Band". "Elsewhere" is on an album with the same title by another
    // artist and therefore has to stay out.
    found.albums = AlbumList{std::make_shared<Album>(QStringLiteral("Azure"), QStringLiteral("Band"), SongList{}, false, 2, std::nullopt)};
    found.artists = {searchArtist(QStringLiteral("Azul Man"))};
    // The counts are filled in beforehand, so the artist's subtitle is ready with the results; it
    // begins with the 3 given here.
    found.artistCounts->insert(QStringLiteral("Azul Man"), {3, 3});
    const auto sections = SearchResults::build(QStringLiteral("az"), found);
    // Album songs and artist songs both need the groups, but one call has to serve them both.
    EXPECT_EQ(reads, 1);
    for (const auto& section : sections) {
        if (section.kind == LibrarySection::songs) {
            // Azure comes by disc and then track, so Encore, track 1 of disc 2, follows Second.
            // The artist's albums follow by title without regard to case: alpha with Dawn, Beta
            // with Dusk, Single with Solo.
            EXPECT_EQ(namesOf(section), (QStringList{"First", "Second", "Encore", "Dawn", "Dusk", "Solo"}));
        }
        if (section.kind == LibrarySection::artists) {
            ASSERT_EQ(section.subtitles.size(), 1);
            EXPECT_TRUE(section.subtitles.front().startsWith(QStringLiteral("3 "))) << section.subtitles.front().toStdString();
        }
    }
}

// Before the library has counted its artists the results do not wait: the artists' subtitles come later,
// and rows show them once they are set.
TEST(SearchResultsTest, ArtistSubtitlesWaitForTheLibrarysCountsWithoutHoldingTheResults)
{
    SearchResults::Found found;
    found.artists = {searchArtist(QStringLiteral("Azul Man")), searchArtist(QStringLiteral("Azure"))};
    // Without counts the build has to mark the subtitles as still to come instead of working them
    // out or leaving a list of blanks.
    found.artistCounts.reset();
    const auto sections = SearchResults::build(QStringLiteral("az"), found);
    const auto artists = std::find_if(sections.begin(), sections.end(), [](const auto& s) { return s.kind == LibrarySection::artists; });
    ASSERT_NE(artists, sections.end());
    EXPECT_TRUE(artists->subtitlesLater);
    EXPECT_TRUE(artists->subtitles.isEmpty());

    SearchResultsModel model(nullptr);
    model.setSections({*artists});
    const auto subtitleOf = [&model](int row) { return model.data(model.index(row), CellRoles::subtitle).toString(); };
    EXPECT_EQ(subtitleOf(1), QString());
    // The 0 is the section's index, not a row. Row 0 of the model is the title, so the two texts
    // appear on rows 1 and 2, and the section stops being marked as waiting.
    model.setSubtitles(0, {QStringLiteral("2 albums"), QStringLiteral("1 album")});
    EXPECT_EQ(subtitleOf(1), QStringLiteral("2 albums"));
    EXPECT_EQ(subtitleOf(2), QStringLiteral("1 album"));
    EXPECT_FALSE(model.sections().front().subtitlesLater);
}

// A stored row at its place in row order, filed by album and artist.
SearchSongGroups::Row storedRow(const QString& id, std::int64_t order, const QString& album, const QString& albumArtist, int track,
                                const QString& artist = {})
{
    SearchSongGroups::Row row = songRow(id, album, albumArtist, track);
    row.order = order;
    if (!artist.isEmpty())
        row.artist = artist;
    return row;
}

TEST(SearchResultsTest, GroupsPatchedForAChangeEqualTheGroupsReadAfresh)
{
    using Rows = std::vector<SearchSongGroups::Row>;
    const Rows before = {
        storedRow("a1", 1, "Alpha", "Band", 1),  storedRow("a2", 2, "Alpha", "Band", 2), storedRow("a3", 3, "Alpha", "Band", 3),
        storedRow("b1", 4, "beta", "Band", 1),   storedRow("b2", 5, "beta", "Band", 2),  storedRow("c1", 6, "Gamma", "Other", 1),
        storedRow("s1", 7, {}, {}, 0, "Solo"),    storedRow("s2", 8, "Alpha", {}, 4, "Solo"),
    };
    // Takes the rows by value, so the starting rows stay as they are for the next case. A row with
    // the same identifier is replaced, any other is added, and the result goes to the end of the
    // list whatever its order number says; it is sorted later.
    const auto with = [](Rows rows, const SearchSongGroups::Row& row) {
        const auto same = std::find_if(rows.begin(), rows.end(), [&row](const auto& r) { return r.identifier == row.identifier; });
        if (same != rows.end())
            rows.erase(same);
        rows.push_back(row);
        return rows;
    };
    const auto without = [](Rows rows, const QString& id) {
        std::erase_if(rows, [&id](const auto& r) { return r.identifier == id; });
        return rows;
    };
    auto retitled = before[1];
    retitled.title = QStringLiteral("A two");
    struct Case {
        const char* what;
        Rows after; // the stored rows, any order
        // The identifiers the change speaks of. They may include songs that did not change, that
        // are gone, or that were never in the groups, and none of these may disturb the result.
        QSet<QString> named;
    };
    const Case cases[] = {
        {"nothing named", before, {}},
        {"named, unchanged", before, {"a2"}},
        {"new title", with(before, retitled), {"a2"}},
        {"new track: the album reorders", with(before, storedRow("a1", 1, "Alpha", "Band", 9)), {"a1"}},
        {"to another album", with(before, storedRow("a2", 2, "beta", "Band", 3)), {"a2"}},
        {"to a new album", with(before, storedRow("a2", 2, "Delta", "Band", 1)), {"a2"}},
        {"an album's last song leaves it", with(before, storedRow("c1", 6, "Alpha", "Band", 5)), {"c1"}},
        {"to another album artist", with(before, storedRow("b1", 4, "beta", "Other", 1)), {"b1"}},
        {"track artist only", with(before, storedRow("s1", 7, {}, {}, 0, "Duo")), {"s1"}},
        {"album renamed, its place among the artist's albums changes",
         with(with(before, storedRow("b1", 4, "Aardvark", "Band", 1)), storedRow("b2", 5, "Aardvark", "Band", 2)), {"b1", "b2"}},
        {"removed from the middle", without(before, "b1"), {"b1"}},
        {"last one removed", without(before, "s2"), {"s2"}},
        {"added at the end", with(before, storedRow("n1", 9, "beta", "Band", 0)), {"n1"}},
        {"stored again later in the order", with(before, storedRow("a1", 10, "Alpha", "Band", 1)), {"a1"}},
        {"added and gone again", before, {"ghost"}},
        {"several at once", with(with(without(before, "a3"), storedRow("n1", 9, "Gamma", "Other", 2)), storedRow("b2", 5, "Alpha", "Band", 7)),
         {"a3", "n1", "b2"}},
        {"everything removed", {}, {"a1", "a2", "a3", "b1", "b2", "c1", "s1", "s2"}},
    };
    // One object serves all the cases, which works only because patching leaves it alone; the
    // check after the loop makes sure of it.
    const SearchSongGroups groups(4, before);
    for (const Case& c : cases) {
        Rows stored = c.after;
        std::sort(stored.begin(), stored.end(), [](const auto& x, const auto& y) { return x.order < y.order; });
        Rows read;
        // Hands over only the named rows that are still stored. A removed song is thus named
        // without a row: for "b1" removed, the set holds b1 and the list is empty. "ghost" looks
        // the same but was never in the groups, so nothing changes.
        for (const auto& row : stored)
            if (c.named.contains(row.identifier))
                read.push_back(row);
        std::reverse(read.begin(), read.end()); // the database hands them back in any order
        const auto patched = groups.patched(5, c.named, read);
        ASSERT_NE(patched, nullptr) << c.what;
        // Compares the whole object with one built from all rows at version 5, so albums left
        // empty, new albums and changed places are covered without being checked one by one.
        EXPECT_EQ(*patched, SearchSongGroups(5, stored)) << c.what;
    }
    EXPECT_EQ(groups, SearchSongGroups(4, before)) << "the groups patched are left as they were";
}

TEST(SearchResultsTest, SongsWithoutArtistJoinOnlyAQueryThatBeginsTheUnknownArtistText)
{
    const QString unknown = EntityStrings::unknownArtist();
    // The text is localized, so the queries are cut from it instead of being written out. Five
    // characters are needed for the query taken from its middle to have three.
    ASSERT_GE(unknown.size(), 5);
    struct Case {
        QString query;
        bool reads;
    };
    // Were the text "Unknown Artist", then "Unk" and "UNK" would read the songs, "Un" would be too
    // short and "kno" would fail because it is not at the beginning. A single space matches
    // nothing either.
    const Case cases[] = {{unknown.left(3), true}, {unknown.left(3).toUpper(), true}, {unknown.left(2), false},
                          {unknown.mid(2, 3), false}, {QStringLiteral(" "), false}, {unknown, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(SearchResults::readsUnknownArtistSongs(c.query), c.reads) << c.query.toStdString();
        SearchResults::Found found = foundIn({songRow("tagged", "Album", "Band")});
        int reads = 0;
        found.unknownArtistSongs = [&reads] {
            ++reads;
            return std::vector<QString>{QStringLiteral("untagged")};
        };
        const auto sections = SearchResults::build(c.query, found);
        const auto songs = std::find_if(sections.begin(), sections.end(), [](const auto& s) { return s.kind == LibrarySection::songs; });
        EXPECT_EQ(songs->songs.all(), c.reads ? std::vector<QString>{"untagged"} : std::vector<QString>{}) << c.query.toStdString();
        // The songs without artist are asked for once when the query fits and not at all
        // otherwise, so other searches do not pay for that read.
        EXPECT_EQ(reads, c.reads ? 1 : 0);
    }
}

TEST(SearchResultsTest, SectionsShowThreeRowsUntilExpandedAndOneItemIsSingular)
{
    SearchResults::Section section;
    section.kind = LibrarySection::songs;
    section.songs = std::vector<QString>{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    // A section of four songs shows three rows until it is expanded, then all four. The title
    // changes to the singular at one item and is otherwise that of the kind.
    EXPECT_EQ(SearchResults::visibleRows(section), 3);
    section.isExpanded = true;
    EXPECT_EQ(SearchResults::visibleRows(section), 4);
    section.songs = std::vector<QString>{QStringLiteral("0")};
    EXPECT_EQ(SearchResults::headerTitle(section), VeskKitCore::localizedString(QStringLiteral("Song"), QStringLiteral("Library")));
    section.kind = LibrarySection::artists;
    section.items = {searchArtist(QStringLiteral("A")), searchArtist(QStringLiteral("B"))};
    EXPECT_EQ(SearchResults::headerTitle(section), VeskKitCore::localizedString(QStringLiteral("Artists"), QStringLiteral("Library")));

    SearchResultsModel model(nullptr);
    SearchResults::Section four;
    four.kind = LibrarySection::albums;
    AlbumList fourAlbums;
    for (int i = 0; i < 4; ++i)
        fourAlbums.push_back(searchAlbum(QString::number(i)));
    four.albums = fourAlbums;
    model.setSections({SearchResults::Section{}, four});
    EXPECT_EQ(model.rowCount(), 4); // the empty section has no title row
    // The index counts all the sections that were set, the empty one too, so the albums are number
    // 1 although their title is on row 0. Unfolding them adds the fourth album as row 4.
    model.toggle(1);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.entityAt(4), fourAlbums[3]);
    EXPECT_EQ(model.entityAt(0), nullptr);
}

TEST(SearchResultsTest, SongRowsAreMadeAPageAtATimeAsTheyAreShown)
{
    SearchResults::Section songs;
    songs.kind = LibrarySection::songs;
    // A song is known by its file's address.
    std::vector<QString> identifiers;
    for (int i = 0; i < 130; ++i)
        identifiers.push_back(QStringLiteral("file:///music/s%1").arg(i));
    songs.songs = identifiers;
    // The first page came with the results; "s1" is gone since.
    songs.firstSongs = {searchSong(QStringLiteral("s0")), searchSong(QStringLiteral("s2"))};
    songs.isExpanded = true;
    SearchResultsModel model(nullptr);
    std::vector<std::vector<QString>> asked;
    // Notes each request and leaves out "s129", as if it had been removed since the search. The
    // maker may therefore return fewer songs than it was asked for.
    model.setSongMaker([&asked](const std::vector<QString>& identifiers) {
        asked.push_back(identifiers);
        SongList made;
        for (const QString& identifier : identifiers)
            if (identifier != QStringLiteral("file:///music/s129"))
                made.push_back(searchSong(identifier.mid(QStringLiteral("file:///music/").size())));
        return made;
    });
    model.setSections({songs});
    ASSERT_EQ(model.rowCount(), 131);
    const auto titleOf = [&model](int row) { return model.data(model.index(row), Qt::DisplayRole).toString(); };
    EXPECT_EQ(titleOf(1), QStringLiteral("s0"));
    EXPECT_EQ(titleOf(3), QStringLiteral("s2"));
    // The missing song of the first page is not asked for again: that page counts as made, so the
    // row simply has no entity.
    EXPECT_EQ(model.entityAt(2), nullptr);
    EXPECT_TRUE(asked.empty());
    // Row 129 is position 128, because of the title row. Pages hold 64 songs, so this is the third
    // page, which has only two left: s128 and s129.
    EXPECT_EQ(titleOf(130 - 1), QStringLiteral("s128"));
    EXPECT_EQ(model.entityAt(130), nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), (std::vector<QString>{"file:///music/s128", "file:///music/s129"}));
    // Position 64 opens the second page, which was skipped when the last one was shown. Row 66
    // lies in the same page and causes no further request.
    EXPECT_EQ(titleOf(65), QStringLiteral("s64"));
    EXPECT_EQ(titleOf(66), QStringLiteral("s65"));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.back().size(), 64u);
}

namespace {

// Albums found as rows: each is made only when asked, and the asks are kept.
class CountedAlbumRows final : public FoundAlbums::Rows {
public:
    explicit CountedAlbumRows(std::size_t count) : count_(count) {}
    std::size_t size() const override { return count_; }
    FoundAlbums::Summary summaryAt(std::size_t position) const override
    {
        // The text of a row can be had without making an album. Calls here are not noted, so that
        // only real albums count towards the pages.
        return {QStringLiteral("a%1").arg(position), QStringLiteral("Band %1").arg(position), false};
    }
    AlbumList make(const std::vector<std::uint32_t>& positions) const override
    {
        // Keeps the positions as they were asked for, one entry per page, so a test can check both
        // how many pages were made and their order.
        asked.push_back(positions);
        AlbumList albums;
        for (const std::uint32_t position : positions)
            albums.push_back(searchAlbum(QStringLiteral("a%1").arg(position)));
        return albums;
    }
    mutable std::vector<std::vector<std::uint32_t>> asked;

private:
    std::size_t count_;
};

} // namespace

// A search of a large library finds tens of thousands of albums: only the rows shown are made, a page at
// a time, the first with the results, in the order the results put them.
TEST(SearchResultsTest, AlbumRowsAreMadeAPageAtATimeAsTheyAreShown)
{
    const auto rows = std::make_shared<CountedAlbumRows>(200);
    // "a1", "a10"… and "a100"… begin with the query and lead; the rest follow in their order.
    SearchResults::Found found;
    found.albums = FoundAlbums(rows);
    const auto sections = SearchResults::build(QStringLiteral("a1"), found);
    const auto albums = std::find_if(sections.begin(), sections.end(), [](const auto& s) { return s.kind == LibrarySection::albums; });
    ASSERT_NE(albums, sections.end());
    ASSERT_EQ(SearchResults::itemCount(*albums), 200u);
    ASSERT_EQ(rows->asked.size(), 1u) << "only the first page is made with the results";
    // The first page holds positions in the order of the results and not of the search: position
    // 1, "a1", comes before position 0, which does not begin with the query.
    EXPECT_EQ(rows->asked.front().size(), SearchResults::firstAlbumCount);
    EXPECT_EQ(rows->asked.front().front(), 1u);
    EXPECT_EQ(albums->firstAlbums.front()->title(), QStringLiteral("a1"));

    // Works on a copy, so the section can be unfolded while the results stay as they were built.
    SearchResults::Section shown = *albums;
    shown.isExpanded = true;
    SearchResultsModel model(nullptr);
    model.setSections({shown});
    ASSERT_EQ(model.rowCount(), 201);
    const auto textOf = [&model](int row, int role) { return model.data(model.index(row), role).toString(); };
    EXPECT_EQ(textOf(1, Qt::DisplayRole), QStringLiteral("a1"));
    // Row 2 shows "a10", since 111 names begin with "a1" and keep their own order among
    // themselves: a1, a10 to a19, then a100 to a199. The other 89 follow, from a0 to a99.
    EXPECT_EQ(textOf(2, CellRoles::subtitle), QStringLiteral("Band 10"));
    EXPECT_EQ(rows->asked.size(), 1u);
    // The last page: made when its row is shown, in the results' order.
    EXPECT_EQ(textOf(200, Qt::DisplayRole), QStringLiteral("a99"));
    ASSERT_EQ(rows->asked.size(), 2u);
    // Going straight to the last row makes only the last page. Three full pages lie before it, so
    // it holds what is left of the 200, and row 199 is in it and needs no request of its own.
    EXPECT_EQ(rows->asked.back().size(), 200u - 3 * SearchResults::firstAlbumCount);
    EXPECT_EQ(textOf(199, Qt::DisplayRole), QStringLiteral("a98"));
    EXPECT_EQ(rows->asked.size(), 2u);
}

namespace {

class ColouredArtwork final : public ArtworkProvider {
public:
    struct Done final : PendingArtwork {
        void cancel() override {}
    };
    // Requests wait here until answerAll is called, which lets a test see a row both before and
    // after its artwork has come.
    std::vector<Completion> waiting;
    std::unique_ptr<PendingArtwork> requestArtwork(const MediaEntityPtr&, const QSizeF&, Completion completion) override
    {
        waiting.push_back(std::move(completion));
        return std::make_unique<Done>();
    }
    void answerAll()
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::green);
        // The list is emptied before the callbacks run. A callback that asks for more artwork then
        // adds to the new list and not to the one being walked.
        for (Completion& completion : std::exchange(waiting, {}))
            completion(image);
    }
};

} // namespace

// Every result row (song, album, artist) asks for its artwork and shows it once it came.
TEST(SearchResultsTest, ResultRowsShowTheirArtwork)
{
    auto provider = std::make_shared<ColouredArtwork>();
    SearchResultsModel model(provider);
    SearchResults::Section albums;
    albums.kind = LibrarySection::albums;
    albums.albums = AlbumList{searchAlbum(QStringLiteral("Blue"))};
    SearchResults::Section artists;
    artists.kind = LibrarySection::artists;
    artists.items = {searchArtist(QStringLiteral("Green"))};
    SearchResults::Section songs;
    songs.kind = LibrarySection::songs;
    songs.songs = std::vector<QString>{QStringLiteral("file:///music/s0")};
    songs.firstSongs = {searchSong(QStringLiteral("s0"))};
    model.setSections({albums, artists, songs});
    // Each section has a title and one item, so titles are on rows 0, 2 and 4 and the items on 1,
    // 3 and 5.
    for (const int row : {1, 3, 5}) {
        ASSERT_TRUE(model.entityAt(row)) << row;
        EXPECT_FALSE(model.data(model.index(row), CellRoles::artwork).isValid()); // the first paint asks
    }
    // One request per row. The earlier data calls returned nothing and only set the loading going.
    EXPECT_EQ(provider->waiting.size(), 3u);
    provider->answerAll();
    for (const int row : {1, 3, 5}) {
        SCOPED_TRACE(row);
        const QVariant shown = model.data(model.index(row), CellRoles::artwork);
        ASSERT_EQ(shown.typeId(), QMetaType::QPixmap);
        EXPECT_EQ(shown.value<QPixmap>().toImage().pixelColor(0, 0), QColor(Qt::green));
    }
    EXPECT_FALSE(model.data(model.index(0), CellRoles::artwork).isValid()) << "a title row has none";
}

class SearchResultsPaneTest : public BrowseTesting::BrowseFixture {};

TEST_F(SearchResultsPaneTest, OnlyTheNewestQueryIsShownAndRowsAct)
{
    auto* pane = shown(new SearchResultsPane(services));
    // Both queries are given before the clock moves, so the second replaces the first within the
    // delay. The Mezzanine album at the top shows that "mezz" was the one searched.
    pane->search(QStringLiteral("te"));
    pane->search(QStringLiteral("mezz"));
    time.advanceSeconds(SearchResultsPane::searchDelay);
    finishWork();
    ASSERT_GT(pane->model()->rowCount(), 0);
    const auto& sections = pane->model()->sections();
    ASSERT_EQ(sections.front().kind, LibrarySection::albums);
    pane->activateFirst();
    EXPECT_EQ(openedAlbums, QStringList{QStringLiteral("Mezzanine")});

    pane->search(QStringLiteral("angel"));
    time.advanceSeconds(SearchResultsPane::searchDelay);
    finishWork();
    ASSERT_EQ(pane->model()->sections().front().kind, LibrarySection::songs);
    // The same call now plays a song, as the first section holds songs instead of albums. It has
    // to be recorded as a played result and leave the ordinary play record empty.
    pane->activateFirst();
    // The queue is kept: the song goes after the current one, not in place of the queue.
    EXPECT_EQ(playedResults, QStringList{QStringLiteral("5")});
    EXPECT_TRUE(played.isEmpty());
    EXPECT_TRUE(performed.empty());
}

// The pane reads every song's groups ahead of the first letter typed; beside a launch import it waits for
// the import's end, as the launch's other passes over every song do.
TEST_F(SearchResultsPaneTest, TheSongGroupsAreReadAheadOnceNoLaunchImportHoldsTheLaunchWork)
{
    // The hold lasts as long as the returned object. The pane is shown while it exists, so
    // finishing all other work must still leave the groups unread; letting go of it sets off the
    // reading.
    auto hold = library->holdLaunchWork();
    auto* held = shown(new SearchResultsPane(services));
    finishWork();
    EXPECT_FALSE(held->songGroups().hasRead());
    hold.reset();
    finishWork();
    EXPECT_TRUE(held->songGroups().hasRead());

    auto* free = shown(new SearchResultsPane(services));
    finishWork();
    EXPECT_TRUE(free->songGroups().hasRead());
}

// Counting every artist's albums and songs reads every song: the first search after a change shows its
// artists at once, and what each holds once the library has counted.
TEST_F(SearchResultsPaneTest, ArtistSubtitlesFollowTheResultsWhenTheLibraryHasNotCountedYet)
{
    // Moves the library to a new version, for which no artist counts exist yet. The assertion
    // makes sure of that, or the subtitle could come straight from counts made before.
    LibraryTesting::bumpEntityVersion(*library);
    ASSERT_FALSE(library->caches().madeArtistCounts());
    auto* pane = shown(new SearchResultsPane(services));
    pane->search(QStringLiteral("massive"));
    time.advanceSeconds(SearchResultsPane::searchDelay);
    finishWork();
    int artistRow = -1;
    for (int row = 0; row < pane->model()->rowCount() && artistRow < 0; ++row)
        if (std::dynamic_pointer_cast<Artist>(pane->model()->entityAt(row)))
            artistRow = row;
    ASSERT_GE(artistRow, 0);
    const QString subtitle = pane->model()->index(artistRow).data(CellRoles::subtitle).toString();
    // One album and two songs are expected. Only the numbers and the spaces around them are
    // checked, so the wording between them can vary with the language.
    EXPECT_TRUE(subtitle.startsWith(QStringLiteral("1 ")) && subtitle.contains(QStringLiteral(" 2 "))) << subtitle.toStdString();
    EXPECT_TRUE(library->caches().madeArtistCounts());
}

std::vector<QString> songsSection(const SearchResultsPane& pane)
{
    // Returns all identifiers of the songs section, folded or not, and an empty list if there is
    // no such section.
    for (const auto& section : pane.model()->sections())
        if (section.kind == LibrarySection::songs)
            return section.songs.all();
    return {};
}

TEST_F(SearchResultsPaneTest, AnEditOfSongsShowsInTheNextSearch)
{
    auto* pane = shown(new SearchResultsPane(services));
    // Runs one complete search: the delay has to pass before the query starts, and the work has to
    // finish before the rows are read. The same query is used throughout, so a repeated search
    // must look at the library again.
    const auto searched = [&](const QString& query) {
        pane->search(query);
        time.advanceSeconds(SearchResultsPane::searchDelay);
        finishWork();
        return songsSection(*pane);
    };
    EXPECT_EQ(searched(QStringLiteral("mezz")), (std::vector<QString>{"4", "5"}));

    // The tracks swap places: the album's order follows, though the change named its songs.
    saveRows({BrowseTesting::browseRow("4", "Teardrop", "Massive Attack", "Mezzanine", 2),
              BrowseTesting::browseRow("5", "Angel", "Massive Attack", "Mezzanine", 1)});
    // The rows are saved first and the change announced afterwards, naming the songs it touched.
    // The same order holds for each step below, as the announcement is what tells the readers to
    // look at the stored rows again.
    LibraryTesting::bumpEntityVersion(*library, LibraryEntityCache::Change::rows({"4", "5"}));
    EXPECT_EQ(searched(QStringLiteral("mezz")), (std::vector<QString>{"5", "4"}));

    // A new title that begins with the query leads.
    saveRows({BrowseTesting::browseRow("3", "Mezzo Forte", "New Order", "Substance", 1)});
    LibraryTesting::bumpEntityVersion(*library, LibraryEntityCache::Change::rows({"3"}));
    EXPECT_EQ(searched(QStringLiteral("mezz")), (std::vector<QString>{"3", "5", "4"}));

    // A liked song moves nothing; a song gone leaves the results.
    LibraryTesting::bumpEntityVersion(*library, LibraryEntityCache::Change::userData({"5"}));
    EXPECT_EQ(searched(QStringLiteral("mezz")), (std::vector<QString>{"3", "5", "4"}));
    execute("DELETE FROM songs WHERE id = '4'");
    // A deleted song is announced just like an edited one. That no row is left under its
    // identifier is what takes it out of the groups.
    LibraryTesting::bumpEntityVersion(*library, LibraryEntityCache::Change::rows({"4"}));
    EXPECT_EQ(searched(QStringLiteral("mezz")), (std::vector<QString>{"3", "5"}));
}

TEST_F(SearchResultsPaneTest, AHeaderButtonShowsAllRowsByMouseAndKeyboard)
{
    auto* pane = shown(new SearchResultsPane(services));
    pane->search(QStringLiteral("e"));
    time.advanceSeconds(SearchResultsPane::searchDelay);
    finishWork();
    // Looks for the first title row with more than three items, since shorter sections have
    // nothing to unfold. Rows that carry no count read as 0 and are passed over.
    int header = -1;
    for (int row = 0; row < pane->model()->rowCount() && header < 0; ++row)
        if (pane->model()->index(row).data(BrowseRoles::headerCount).toInt() > 3)
            header = row;
    ASSERT_GE(header, 0);
    const QModelIndex index = pane->model()->index(header);
    const int count = index.data(BrowseRoles::headerCount).toInt();
    EXPECT_EQ(index.data(BrowseRoles::headerAction).toString(),
              VeskKitCore::localizedString(QStringLiteral("Show All"), QStringLiteral("Localizable")));
    const int collapsed = pane->model()->rowCount();

    // A click on the title does nothing; on the button it shows every row.
    const QRect rect = pane->list()->visualRect(index);
    // Both clicks are 5 points above the row's bottom edge, one 20 from the left and one 20 from
    // the right, so only the side decides whether the button is hit.
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {}, rect.bottomLeft() + QPoint(20, -5));
    EXPECT_EQ(pane->model()->rowCount(), collapsed);
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {}, rect.bottomRight() + QPoint(-20, -5));
    // Three rows were showing already, so a section of five would add two.
    EXPECT_EQ(pane->model()->rowCount(), collapsed + count - 3);
    EXPECT_EQ(pane->model()->index(header).data(BrowseRoles::headerAction).toString(),
              VeskKitCore::localizedString(QStringLiteral("Show Less"), QStringLiteral("Localizable")));
    // Every song row shows its song, made as it is shown.
    for (int row = header + 1; row <= header + count; ++row)
        EXPECT_NE(pane->model()->entityAt(row), nullptr) << row;

    // The header is reached from the keyboard and Return folds the section again.
    pane->list()->setFocus();
    pane->list()->setCurrentIndex(pane->model()->index(header));
    // The current row has to stay on the title after folding; otherwise the rows that disappear
    // below it could take the keyboard position with them.
    QTest::keyClick(pane->list(), Qt::Key_Return);
    EXPECT_EQ(pane->model()->rowCount(), collapsed);
    EXPECT_EQ(pane->list()->currentIndex().row(), header);
}

TEST(SectionHeaderPainterTest, TheTitleSitsAboveTheBottomMarginAndTheButtonHoldsTheRight)
{
    const QRect header(0, 0, 400, 55);
    // The button takes the right 100 of the header at its full height, and moves with a header
    // further down the list.
    EXPECT_EQ(SectionHeaderPainter::buttonRect(header), QRect(300, 0, 100, 55));
    EXPECT_EQ(SectionHeaderPainter::buttonRect(header.translated(0, 200)), QRect(300, 200, 100, 55));
    struct Case {
        int icon;
        QRect title;
    };
    // A title 16 high starts at 29 and ends at 45, which leaves 10 below it in a header of 55.
    // Without an icon it begins at 15; an icon of 32 moves it to 15 + 32 + 10 = 57. The width runs
    // to the header's right edge in both cases.
    for (const Case& c : {Case{0, QRect(15, 29, 385, 16)}, Case{32, QRect(57, 29, 343, 16)}})
        EXPECT_EQ(SectionHeaderPainter::titleRect(header, c.icon, 16), c.title) << c.icon;
    // The count follows after two spaces. A count of 0 is still written, while -1 means there is
    // none and leaves the title alone.
    EXPECT_EQ(SectionHeaderPainter::text({QStringLiteral("Albums"), 12, {}, false}), QStringLiteral("Albums  12"));
    EXPECT_EQ(SectionHeaderPainter::text({QStringLiteral("Albums"), 0, {}, false}), QStringLiteral("Albums  0"));
    EXPECT_EQ(SectionHeaderPainter::text({QStringLiteral("Albums"), -1, {}, false}), QStringLiteral("Albums"));
}

} // namespace
