#include "BrowseTesting.h"

#include "Tolva/Browse/SearchResults.h"
#include "Tolva/Browse/SearchResultsPane.h"

#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QListView>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

SongPtr searchSong(const QString& title)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl(QStringLiteral("file:///music/") + title);
    parameters.title = title;
    return std::make_shared<Song>(parameters);
}

AlbumPtr searchAlbum(const QString& title, SongList songs = {})
{
    return std::make_shared<Album>(title, QStringLiteral("Band"), std::move(songs), false, 1, std::nullopt);
}

ArtistPtr searchArtist(const QString& name, SongList songs = {})
{
    return std::make_shared<Artist>(name, AlbumList{}, std::move(songs));
}

std::vector<LibrarySection> kindsOf(const SearchResults::Sections& sections)
{
    std::vector<LibrarySection> kinds;
    for (const auto& section : sections)
        kinds.push_back(section.kind);
    return kinds;
}

QStringList namesOf(const SearchResults::Section& section)
{
    QStringList names;
    for (const MediaEntityPtr& item : section.items)
        names << (std::dynamic_pointer_cast<Song>(item) ? *std::dynamic_pointer_cast<Song>(item)->title() : item->name().value_or(QString()));
    return names;
}

TEST(SearchResultsTest, TheMostSpecificSectionComesFirst)
{
    SearchResults::Found found;
    for (int i = 0; i < 5; ++i)
        found.songs.push_back(searchSong(QStringLiteral("ab song %1").arg(i)));
    found.artists = {searchArtist(QStringLiteral("Abba")), searchArtist(QStringLiteral("The Ab"))};
    found.albums = {searchAlbum(QStringLiteral("Slab"))};
    EXPECT_EQ(kindsOf(SearchResults::build(QStringLiteral("ab"), found)),
              (std::vector{LibrarySection::artists, LibrarySection::songs, LibrarySection::albums}));

    // No prefix match anywhere: by how many were found, the empty section last.
    SearchResults::Found loose;
    loose.songs = {searchSong(QStringLiteral("xq")), searchSong(QStringLiteral("yq"))};
    for (int i = 0; i < 7; ++i)
        loose.albums.push_back(searchAlbum(QStringLiteral("album q%1").arg(i)));
    EXPECT_EQ(kindsOf(SearchResults::build(QStringLiteral("q"), loose)),
              (std::vector{LibrarySection::songs, LibrarySection::albums, LibrarySection::artists}));
}

TEST(SearchResultsTest, PrefixMatchesLeadAndAccentsAreIgnored)
{
    SearchResults::Found found;
    found.albums = {searchAlbum(QStringLiteral("Le Café")), searchAlbum(QStringLiteral("Café del Mar"))};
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
    const SongPtr title = searchSong(QStringLiteral("Blue"));
    const SongPtr other = searchSong(QStringLiteral("Red"));
    const auto artist = searchArtist(QStringLiteral("Band"));
    const auto first = searchAlbum(QStringLiteral("Blue One"), {title, other});
    const auto second = searchAlbum(QStringLiteral("Blue Two"), {other});
    SearchResults::Found found;
    int lookups = 0;
    found.artistNamed = [&](const QString& name) {
        ++lookups;
        return name == QStringLiteral("Band") ? artist : nullptr;
    };
    found.songs = {title};
    found.albums = {first, second};
    found.artists = {searchArtist(QStringLiteral("Blue Band"), {title})};
    const auto sections = SearchResults::build(QStringLiteral("blue"), found);
    for (const auto& section : sections) {
        if (section.kind == LibrarySection::songs)
            EXPECT_EQ(namesOf(section), (QStringList{"Blue", "Red"}));
        if (section.kind == LibrarySection::artists)
            EXPECT_EQ(namesOf(section), (QStringList{"Blue Band", "Band"}));
        if (section.kind != LibrarySection::songs)
            EXPECT_EQ(section.subtitles.size(), static_cast<qsizetype>(section.items.size()));
    }
    EXPECT_EQ(lookups, 1);
}

TEST(SearchResultsTest, TheSongsOfMatchingAlbumsAndArtistsAreFoundInOnePassInTheirOrder)
{
    const auto tagged = [](const char* title, const char* album, const char* albumArtist, int track) {
        Song::Parameters parameters;
        parameters.assetUrl = QUrl(QStringLiteral("file:///music/") + QString::fromUtf8(title));
        parameters.title = QString::fromUtf8(title);
        parameters.albumTitle = QString::fromUtf8(album);
        parameters.albumArtistName = QString::fromUtf8(albumArtist);
        parameters.albumTrackNumber = track;
        return std::make_shared<Song>(parameters);
    };
    const SongList library = {tagged("Second", "Azure", "Band", 2), tagged("Elsewhere", "Azure", "Other Band", 1),
                              tagged("First", "Azure", "Band", 1), tagged("Solo", "Single", "Azul Man", 1)};
    SearchResults::Found found;
    found.albums = {std::make_shared<Album>(QStringLiteral("Azure"), QStringLiteral("Band"), SongList{}, false, 2, std::nullopt)};
    found.artists = {searchArtist(QStringLiteral("Azul Man"))};
    found.artistCounts.insert(QStringLiteral("Azul Man"), {1, 1});
    int reads = 0;
    found.allSongs = [&] {
        ++reads;
        return SearchResults::indexSongs(library);
    };
    const auto sections = SearchResults::build(QStringLiteral("az"), found);
    EXPECT_EQ(reads, 1);
    for (const auto& section : sections) {
        if (section.kind == LibrarySection::songs)
            EXPECT_EQ(namesOf(section), (QStringList{"First", "Second", "Solo"}));
        if (section.kind == LibrarySection::artists) {
            ASSERT_EQ(section.subtitles.size(), 1);
            EXPECT_TRUE(section.subtitles.front().startsWith(QStringLiteral("1 "))) << section.subtitles.front().toStdString();
        }
    }
}

TEST(SearchResultsTest, SongsWithoutArtistJoinOnlyAQueryThatBeginsTheUnknownArtistText)
{
    const QString unknown = EntityStrings::unknownArtist();
    ASSERT_GE(unknown.size(), 5);
    struct Case {
        QString query;
        bool reads;
    };
    const Case cases[] = {{unknown.left(3), true}, {unknown.left(3).toUpper(), true}, {unknown.left(2), false},
                          {unknown.mid(2, 3), false}, {QStringLiteral(" "), false}, {unknown, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(SearchResults::readsUnknownArtistSongs(c.query), c.reads) << c.query.toStdString();
        SearchResults::Found found;
        int reads = 0;
        found.unknownArtistSongs = [&reads] {
            ++reads;
            return SongList{searchSong(QStringLiteral("untagged"))};
        };
        const auto sections = SearchResults::build(c.query, found);
        const auto songs = std::find_if(sections.begin(), sections.end(), [](const auto& s) { return s.kind == LibrarySection::songs; });
        EXPECT_EQ(songs->items.size(), c.reads ? 1u : 0u) << c.query.toStdString();
        EXPECT_EQ(reads, c.reads ? 1 : 0);
    }
}

TEST(SearchResultsTest, SectionsShowThreeRowsUntilExpandedAndOneItemIsSingular)
{
    SearchResults::Section section;
    section.kind = LibrarySection::songs;
    for (int i = 0; i < 4; ++i)
        section.items.push_back(searchSong(QString::number(i)));
    EXPECT_EQ(SearchResults::visibleRows(section), 3);
    section.isExpanded = true;
    EXPECT_EQ(SearchResults::visibleRows(section), 4);
    section.items.resize(1);
    EXPECT_EQ(SearchResults::headerTitle(section), VeskKitCore::localizedString(QStringLiteral("Song"), QStringLiteral("Library")));
    section.kind = LibrarySection::artists;
    section.items.resize(2);
    EXPECT_EQ(SearchResults::headerTitle(section), VeskKitCore::localizedString(QStringLiteral("Artists"), QStringLiteral("Library")));

    SearchResultsModel model;
    SearchResults::Section four;
    four.kind = LibrarySection::albums;
    for (int i = 0; i < 4; ++i)
        four.items.push_back(searchAlbum(QString::number(i)));
    model.setSections({SearchResults::Section{}, four});
    EXPECT_EQ(model.rowCount(), 4); // the empty section has no title row
    model.toggle(1);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.entityAt(4), four.items[3]);
    EXPECT_EQ(model.entityAt(0), nullptr);
}

class SearchResultsPaneTest : public BrowseTesting::BrowseFixture {};

TEST_F(SearchResultsPaneTest, OnlyTheNewestQueryIsShownAndRowsAct)
{
    auto* pane = shown(new SearchResultsPane(services));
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
    pane->activateFirst();
    EXPECT_EQ(selected, QStringList{QStringLiteral("5")});
    EXPECT_EQ(performed, QStringList{QStringLiteral("playSong")});
}

} // namespace
