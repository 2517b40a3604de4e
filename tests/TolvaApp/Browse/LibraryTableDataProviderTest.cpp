// Library rows from sectioned views: flat or indexed, gone rows skipped, texts right, old views freed off main.
#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/SectionProviders.h"
#include "Tolva/Browse/Lists/TypeAhead.h"
#include "Tolva/Common/SongIdentifiersDrag.h"

#include "TolvaCore/Library/Presentation/SectionedLibraryView.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "TolvaUI/Cells/CellRoles.h"
#include "TolvaUI/Text/DisplayUtilities.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

#include <atomic>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// Drives the library's table providers and the list model above them with small made-up content.
// Helpers build a ProviderContent either around a sectioned view, which makes entities from
// identifiers on demand, or from ready entities; install() hands it to a provider, and the tests
// then ask for rows by section and row. The model tests go one layer higher, where sections become
// one run of rows with titles between them. The last tests cover type-ahead matching and the
// thread on which a replaced view dies.
SongPtr providerSong(const QString& id, std::optional<QString> artist = std::nullopt, std::optional<QString> album = std::nullopt)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl(QStringLiteral("file:///music/") + id);
    parameters.title = id;
    parameters.artistName = std::move(artist);
    parameters.albumTitle = std::move(album);
    return std::make_shared<Song>(parameters);
}

// A sectioned view whose identifiers are song titles; identifiers listed in `gone` no longer materialise.
std::shared_ptr<const SectionedLibraryView> providerView(const std::vector<QStringList>& sections, QStringList gone = {})
{
    // Titles follow the section's index, so an empty section still uses up its letter: the third
    // one is C even when the second has no rows.
    QStringList titles;
    for (std::size_t i = 0; i < sections.size(); ++i)
        titles << QString(QChar(u'A' + static_cast<char16_t>(i)));
    // The materialiser keeps its own copy of the gone list because the view calls it long after
    // this function has returned. A null result stands for an entity that has vanished since its
    // identifier was listed.
    return std::make_shared<SectionedLibraryView>(titles, sections, sections,
        [gone](const QStringList& page, qsizetype index) -> MediaEntityPtr {
            return gone.contains(page.at(index)) ? nullptr : providerSong(page.at(index));
        });
}

// Only the view is set; the items and sections lists stay empty, so whatever a provider answers
// must come through the view.
ProviderContent sectionedContent(const std::vector<QStringList>& sections)
{
    ProviderContent content;
    content.view = providerView(sections);
    return content;
}

// Fills both forms of eager content: the sections as given, and the flat items as those sections
// joined in order, so {first}, {second} becomes first, second.
ProviderContent eagerContent(const std::vector<BrowsableLibrary::MediaEntityList>& sections)
{
    ProviderContent content;
    for (const auto& section : sections)
        content.items.insert(content.items.end(), section.begin(), section.end());
    content.sections = sections;
    return content;
}

// Keeps two failures apart: a row without an entity gives an empty string, an entity without a
// name gives a question mark.
QString titleAt(const LibraryTableDataProvider& provider, int section, int row)
{
    const MediaEntityPtr entity = provider.entity({section, row});
    return entity ? entity->name().value_or(QStringLiteral("?")) : QString();
}

TEST(LibraryTableDataProviderTest, FlatListWalksTheSectionsOfItsView)
{
    SongsTableDataProvider provider;
    provider.setIndexed(false);
    provider.install(sectionedContent({{"a1", "a2", "a3"}, {}, {"c1", "c2", "c3", "c4"}}));

    EXPECT_EQ(provider.numberOfSections(), 1);
    EXPECT_EQ(provider.numberOfRows(0), 7);
    // Flat row 3 lies just past a1 to a3; the empty middle section takes no row, so it lands on
    // c1.
    EXPECT_EQ(titleAt(provider, 0, 3), "c1");
    EXPECT_EQ(titleAt(provider, 0, 6), "c4");
    EXPECT_EQ(provider.entity({0, 7}), nullptr);
    EXPECT_EQ(provider.itemIdentifier({0, 3}), "c1");
    // A row past the end still gets an identifier, made from its section and row, instead of
    // failing.
    EXPECT_EQ(provider.itemIdentifier({0, 7}), "row:0:7");
    EXPECT_TRUE(provider.isAlternateRow({0, 3}));
}

TEST(LibraryTableDataProviderTest, IndexedListKeepsSectionsAndStripesRunOnAcrossThem)
{
    SongsTableDataProvider provider;
    provider.setIndexed(true);
    provider.install(sectionedContent({{"a1", "a2", "a3"}, {"b1", "b2", "b3", "b4"}}));

    EXPECT_EQ(provider.numberOfSections(), 2);
    EXPECT_EQ(provider.numberOfRows(1), 4);
    // A section that doesn't exist has no rows; asking for it is allowed.
    EXPECT_EQ(provider.numberOfRows(5), 0);
    EXPECT_EQ(titleAt(provider, 1, 0), "b1");
    EXPECT_EQ(provider.sectionTitle(1), "B");
    EXPECT_TRUE(provider.isAlternateRow({1, 0}));   // absolute position 3
    // Striping counts from the top of the whole list, with odd positions alternate: three rows of
    // A put b1 at 3 and b2 at 4. Counting within the section would turn both results round.
    EXPECT_FALSE(provider.isAlternateRow({1, 1}));
    EXPECT_EQ(provider.collationString({1, 2}), QStringLiteral("b3"));
}

TEST(LibraryTableDataProviderTest, EagerSectionOutOfRangeReadsTheFlatItems)
{
    PlaylistsTableDataProvider provider(LibrarySection::genres);
    const SongPtr first = providerSong(QStringLiteral("first"));
    const SongPtr second = providerSong(QStringLiteral("second"));
    provider.install(eagerContent({{first}, {second}}));

    EXPECT_EQ(provider.entity({1, 0}), second);
    EXPECT_EQ(provider.entity({9, 1}), second); // beyond the sections: the flat list
    EXPECT_EQ(provider.entity({9, 2}), nullptr);
    // Ready entities have no identifier string from a view, so the entity's hash serves instead.
    EXPECT_EQ(provider.itemIdentifier({0, 0}), QString::number(first->hash()));
    EXPECT_EQ(provider.itemIdentifier({0, 5}), "row:0:5");
}

TEST(LibraryTableDataProviderTest, RowsThatNoLongerMaterialiseAreSkippedByTheFullList)
{
    SongsTableDataProvider provider;
    ProviderContent content;
    content.view = providerView({{"a1", "a2"}, {"b1"}}, {QStringLiteral("a2")});
    provider.install(content);
    // items() materialises each row and drops a2, which comes back null, leaving a1 and b1.
    // itemCount() still says 3 because it counts the listed identifiers, so the two numbers may
    // differ.
    EXPECT_EQ(provider.items().size(), 2u);
    EXPECT_EQ(LibraryTableDataProvider::songsOf(provider.snapshot()).size(), 2u);
    EXPECT_EQ(provider.itemCount(), 3);
}

TEST(LibraryTableDataProviderTest, IndexScrubberRule)
{
    struct Case {
        bool desktop;
        bool regular;
        int count;
        bool hidden;
    };
    // The cases sit on both sides of each limit: a narrow touch screen hides the scrubber up to 20
    // rows and shows it from 21, a regular one hides it up to 41 and shows it from 42. The desktop
    // hides it even at 100000.
    const Case cases[] = {{true, false, 100000, true}, {false, false, 20, true}, {false, false, 21, false},
                          {false, true, 41, true},     {false, true, 42, false},  {false, false, 0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(LibraryTableDataProvider::hidesIndexScrubber({c.desktop, c.regular}, c.count), c.hidden)
            << c.desktop << c.regular << c.count;

    // The automatic rule: a flat list on the desktop, sections on a narrow touch screen from 21 songs.
    std::vector<QStringList> sections(2);
    // Deals 21 songs out in turn, 11 to the first section and 10 to the second, so only their
    // total reaches the limit.
    for (int i = 0; i < 21; ++i)
        sections[static_cast<std::size_t>(i % 2)] << QStringLiteral("s%1").arg(i);
    SongsTableDataProvider provider;
    provider.install(sectionedContent(sections));
    EXPECT_FALSE(provider.isIndexed());
    provider.setTraits({false, false});
    EXPECT_TRUE(provider.isIndexed());
    // An explicit choice overrides the automatic rule, which would still pick sections here.
    provider.setIndexed(false);
    EXPECT_FALSE(provider.isIndexed());
}

TEST(LibraryTableDataProviderTest, FingerprintFollowsTheShapeOnly)
{
    const auto a = LibraryTableDataProvider::fingerprintOf(sectionedContent({{"a", "b"}, {"c"}}));
    EXPECT_EQ(a, LibraryTableDataProvider::fingerprintOf(sectionedContent({{"x", "y"}, {"z"}})));
    EXPECT_NE(a, LibraryTableDataProvider::fingerprintOf(sectionedContent({{"a", "b"}, {"c", "d"}})));
    // Both hold three rows, split 2 and 1 against 1 and 2, so the total alone can't be the
    // fingerprint.
    EXPECT_NE(a, LibraryTableDataProvider::fingerprintOf(sectionedContent({{"a"}, {"b", "c"}})));
    const SongPtr song = providerSong(QStringLiteral("a"));
    // One row in each, yet eager and sectioned content must not pass for the same shape.
    EXPECT_NE(LibraryTableDataProvider::fingerprintOf(eagerContent({{song}})),
              LibraryTableDataProvider::fingerprintOf(sectionedContent({{"a"}})));
}

TEST(LibraryTableDataProviderTest, CountTexts)
{
    // Expected words come from the same string table as the provider's, so the test doesn't depend
    // on the language it runs in.
    const auto library = [](const char* key) { return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Library")); };
    AlbumsTableDataProvider albums;
    EXPECT_EQ(albums.countText(), library("Empty.Albums"));
    std::vector<QStringList> many(1);
    for (int i = 0; i < 1234; ++i)
        many[0] << QString::number(i);
    albums.install(sectionedContent(many));
    // The number is written without a thousands separator, and the noun has separate plural and
    // singular keys.
    EXPECT_EQ(albums.countText(), "1234 " + library("albums"));
    albums.install(sectionedContent({{"one"}}));
    EXPECT_EQ(albums.countText(), "1 " + library("album"));

    // The same provider class serves several library sections; the one given here picks the noun.
    PlaylistsTableDataProvider genres(LibrarySection::genres);
    genres.install(eagerContent({{providerSong("g1"), providerSong("g2")}}));
    EXPECT_EQ(genres.countText(), "2 " + library("genres"));
}

TEST(LibraryTableDataProviderTest, RowTexts)
{
    SongsTableDataProvider songs;
    const SongPtr bare = providerSong(QStringLiteral("bare"));
    const QString unknownBoth = EntityStrings::unknownArtist() + QStringLiteral(" \u2014 ") + EntityStrings::unknownAlbum();
    EXPECT_EQ(songs.texts(*bare).subtitle, unknownBoth);
    // With true as second argument the subtitle leaves out the artist and keeps only the album
    // part.
    EXPECT_EQ(songSubtitle(*bare, true), EntityStrings::unknownAlbum());
    const SongPtr full = providerSong(QStringLiteral("full"), QStringLiteral("Björk"), QStringLiteral("Post"));
    EXPECT_EQ(songs.texts(*full).subtitle, QStringLiteral("Björk \u2014 Post"));

    // A compilation without an artist reads as various artists, followed by its year. The next
    // album is no compilation and has no year, so it reads as unknown artist and the bullet goes
    // too.
    const Album compilation(QStringLiteral("Hits"), std::nullopt, {}, true, 10, 1999);
    EXPECT_EQ(AlbumsTableDataProvider::subtitle(compilation), EntityStrings::variousArtists() + QStringLiteral(" \u2022 1999"));
    const Album unknown(QStringLiteral("Demo"), std::nullopt, {}, false, 3, std::nullopt);
    EXPECT_EQ(AlbumsTableDataProvider::subtitle(unknown), EntityStrings::unknownArtist());

    // Artist subtitles come from the counts read with the content when the name is in them.
    ArtistsTableDataProvider artists([] {
        ArtistsTableDataProvider::CountTable table;
        table.insert(QStringLiteral("Counted"), {17, 2});
        return table;
    });
    ProviderContent content;
    // This artist has no albums or songs of its own, so the 17 expected below can only come from
    // the count table.
    const auto counted = std::make_shared<Artist>(QStringLiteral("Counted"), AlbumList{}, SongList{});
    content.items = {counted};
    content.sections = {content.items};
    // A library without sectioned views: it offers none and prefers none, which leaves load() just
    // the entity lists to read.
    struct NoLibrary : BrowsableLibrary {
        std::shared_ptr<const SectionedLibraryView> sectionedViewFor(LibrarySection) const override { return nullptr; }
        bool prefersSectionedViewFor(LibrarySection) const override { return false; }
        MediaEntityList entitiesFor(LibrarySection) const override { return items; }
        std::vector<MediaEntityList> entitySectionsFor(LibrarySection) const override { return {items}; }
        MediaEntityList items;
    } source;
    source.items = content.items;
    // The content has to come from load(), since that is where the counts are read; installing the
    // hand-built content would bypass it.
    artists.install(artists.load(source));
    EXPECT_TRUE(artists.texts(*counted).subtitle.contains(QStringLiteral("17")));
    EXPECT_TRUE(artists.texts(*counted).subtitle.contains(QStringLiteral(" \u00b7 ")));
}

TEST(LibraryTableDataProviderTest, CreateRowEndsTheUserPlaylists)
{
    const auto smartA = std::make_shared<Playlist>(QStringLiteral("Smart A"), SongList{});
    const auto smartB = std::make_shared<Playlist>(QStringLiteral("Smart B"), SongList{});
    const auto userA = std::make_shared<UserPlaylist>(QStringLiteral("User A"), SongList{providerSong("u1")});
    const auto userB = std::make_shared<UserPlaylist>(QStringLiteral("User B"), SongList{});
    const auto system = std::make_shared<Playlist>(QStringLiteral("System"), SongList{});

    PlaylistCreatingDataProvider provider;
    ProviderContent content;
    // The flat items leave out the system playlist, while the sections include it. Hence the
    // differing numbers below: four items plus the create row make an itemCount() of 5, but the
    // model shows five playlists plus the create row, 6 rows.
    content.items = {smartA, smartB, userA, userB};
    content.sections = {{smartA, smartB}, {userA, userB}, {system}};
    provider.install(content);
    EXPECT_EQ(provider.itemCount(), 5);
    EXPECT_EQ(provider.countText(), DisplayUtilities::playlistsString(4)); // the create row is no playlist
    // Two user playlists and the create row after them, at row 2 of section 1.
    EXPECT_EQ(provider.numberOfRows(1), 3);
    EXPECT_EQ(provider.itemIdentifier({1, 2}), PlaylistCreatingDataProvider::createIdentifier);
    EXPECT_TRUE(provider.isCreateRow({1, 2}));
    EXPECT_FALSE(provider.isCreateRow({2, 0}));

    // Each model row is the playlist it shows: the first user playlist, not the first smart one.
    LibraryListModel model(std::make_shared<PlaylistCreatingDataProvider>(), nullptr);
    model.setContent(content);
    EXPECT_EQ(model.rowCount(), 6);
    // Model rows run on across the sections: 0 and 1 are smart, 2 and 3 user playlists, 4 the
    // create row and 5 the system playlist.
    EXPECT_EQ(model.entityAt(2), userA);
    EXPECT_TRUE(model.index(4).data(BrowseRoles::isCreateRow).toBool());
    EXPECT_EQ(model.entityAt(5), system);
    EXPECT_EQ(model.songsOfRows({2}).size(), 1u);

    // A nearby library's one list: the create row ends it.
    PlaylistCreatingDataProvider single;
    ProviderContent one;
    one.items = {smartA, smartB, userA, userB, system};
    one.sections = {one.items};
    single.install(one);
    EXPECT_EQ(single.itemCount(), 6);
    EXPECT_EQ(single.itemIdentifier({0, 5}), PlaylistCreatingDataProvider::createIdentifier);
}

TEST(LibraryListModelTest, GroupTitlesComeBeforeTheirRowsAndEmptyGroupsHaveNone)
{
    auto provider = std::make_shared<SongsTableDataProvider>();
    provider->setIndexed(true);
    LibraryListModel model(provider, nullptr);
    model.setContent(sectionedContent({{"a1", "a2"}, {}, {"c1"}}));
    // Two titles and three songs: A, a1, a2, C, c1. The empty second group adds neither title nor
    // row.
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_TRUE(model.index(0).data(BrowseRoles::isHeader).toBool());
    EXPECT_EQ(model.index(0).data().toString(), "A");
    EXPECT_EQ(model.index(2).data().toString(), "a2");
    EXPECT_EQ(model.index(3).data().toString(), "C");
    EXPECT_EQ(model.index(4).data().toString(), "c1");
    // A title row stands for no entity, so it has no path; callers must check before using the
    // result.
    EXPECT_FALSE(model.pathOf(3).has_value());
    // Paths keep the provider's section numbers, so c1 is in section 2 although its group is only
    // the second one shown. rowOf() must undo this exactly.
    EXPECT_EQ(model.pathOf(4)->section, 2);
    EXPECT_EQ(model.rowOf({2, 0}), 4);
    EXPECT_FALSE(model.flags(model.index(3)) & Qt::ItemIsSelectable);
    EXPECT_EQ(model.rowOfIdentifier(QStringLiteral("c1")), 4);
}

TEST(LibraryListModelTest, SameShapeReadsRowsAgainWithoutAReset)
{
    LibraryListModel model(std::make_shared<SongsTableDataProvider>(), nullptr);
    // setContent() returns true when it resets the model and false when it only announces changed
    // data. The spies are attached after this first reset, so they count later ones only.
    EXPECT_TRUE(model.setContent(sectionedContent({{"old title"}, {"b"}})));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // Still one row in each section, so a single dataChanged suffices and a view keeps its
    // selection and scroll position, which a reset would lose.
    EXPECT_FALSE(model.setContent(sectionedContent({{"new title"}, {"b"}})));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(model.index(0).data().toString(), "new title");
    EXPECT_TRUE(model.setContent(sectionedContent({{"new title", "more"}, {"b"}})));
    EXPECT_EQ(resets.count(), 1);
}

TEST(LibraryListModelTest, DragCarriesFilesAndIdentifiers)
{
    auto provider = std::make_shared<AlbumsTableDataProvider>();
    LibraryListModel model(provider, nullptr);
    const SongPtr one = providerSong(QStringLiteral("one"));
    Song::Parameters remote;
    remote.assetUrl = QUrl(QStringLiteral("https://peer.example/two"));
    const auto two = std::make_shared<Song>(remote);
    const auto album = std::make_shared<Album>(QStringLiteral("Both"), QStringLiteral("Artist"), SongList{one, two}, false, 2, std::nullopt);
    model.setContent(eagerContent({{album}}));
    // mimeData() returns a new object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(model.mimeData({model.index(0)}));
    ASSERT_TRUE(data);
    // The dragged album stands for its songs. Only the song with a local file gives a URL, while
    // the identifiers, one to a line, name both in album order.
    EXPECT_EQ(data->urls(), QList<QUrl>{one->assetUrl()});
    EXPECT_EQ(QString::fromUtf8(data->data(SongIdentifiersDrag::mimeType)).split('\n'),
              (QStringList{one->identifier(), two->identifier()}));
}

TEST(TypeAheadTest, MatchesTheFoldedPrefixFromTheCurrentRowOn)
{
    const QStringList rows = {"Abba", "Ángel", "angle", "", "Bob", "anchor"};
    const auto text = [&rows](int row) { return rows.at(row); };
    struct Case {
        const char* prefix;
        int from;
        int expected;
    };
    // The search starts at the given row, that row included, and wraps round: "an" from 3 passes
    // the empty row and Bob to reach anchor at 5, while from 6, past the end, it starts over and
    // finds Ángel at 1. Case and accents are ignored. No match and an empty prefix both give -1.
    const Case cases[] = {{"a", 0, 0}, {"an", 0, 1}, {"ANG", 2, 2}, {"an", 3, 5}, {"an", 6, 1}, {"b", 0, 4}, {"z", 0, -1}, {"", 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(TypeAhead::match(static_cast<int>(rows.size()), text, QString::fromUtf8(c.prefix), c.from), c.expected)
            << c.prefix << " from " << c.from;
}

// Notes whether it was destroyed on the main thread; held by a view's materialiser, it dies with the view.
struct DestructionProbe {
    // Shared so that the result can be read after the probe is gone; -1 means not destroyed yet.
    std::shared_ptr<std::atomic<int>> freedOnMain = std::make_shared<std::atomic<int>>(-1);
    ~DestructionProbe() { freedOnMain->store(VeskKitCore::isMainThread() ? 1 : 0); }
};

TEST(LibraryTableDataProviderTest, AReplacedViewIsFreedOffTheMainThread)
{
    ASSERT_TRUE(VeskKitCore::isMainThread());
    auto probe = std::make_shared<DestructionProbe>();
    // Taken before the probe is moved into the materialiser, after which the local pointer is
    // empty.
    const auto freedOnMain = probe->freedOnMain;
    ProviderContent content;
    content.view = std::make_shared<SectionedLibraryView>(
        QStringList{"A"}, std::vector<QStringList>{{"a1"}}, std::vector<QStringList>{{"a1"}},
        [probe = std::move(probe)](const QStringList& page, qsizetype index) -> MediaEntityPtr {
            return providerSong(page.at(index));
        });
    SongsTableDataProvider provider;
    // Moved in so that the test keeps no reference to the view; one left here would keep the view
    // alive past its replacement.
    provider.install(std::move(content));
    EXPECT_EQ(titleAt(provider, 0, 0), QStringLiteral("a1"));

    provider.install(sectionedContent({{"b1"}}));
    // The old view is released in the background, so the result is only settled after this wait.
    // Then 0 means freed off the main thread; 1, freed on it, and -1, not freed at all, would both
    // fail.
    VeskKitCore::waitForBackgroundWork();
    EXPECT_EQ(freedOnMain->load(), 0);
    EXPECT_EQ(titleAt(provider, 0, 0), QStringLiteral("b1"));
}

} // namespace
