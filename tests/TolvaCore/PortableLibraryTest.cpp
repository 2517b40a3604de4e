// Portable libraries leave hidden songs and user flags out whichever way they go, and refuse incomplete archives.
#include "CoreTestSupport.h"
#include "PortableLibraryFixture.h"

#include "TolvaCore/Foundation/Archives/ArchivableAlbum.h"
#include "TolvaCore/Foundation/Archives/ArchivableArtist.h"
#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Library/Export/PortableArchivableLibrary.h"
#include "TolvaCore/Library/Export/PortableSnapshotBuilder.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/EntityRoles.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Tolva;
using CoreTest::makeSong;

// Hidden songs, favourites and skip marks are put into libraries here, and the tests then look for
// them on the far side of each conversion. Objects pass either from live albums, artists and
// playlists through PortableSnapshotBuilder into a snapshot, or from a PortableArchivableLibrary
// through toJson() and back through fromJson(). Results are compared as lists of titles where
// content and order matter, and as pointers where sharing one object matters. The last tests ask
// the library's own browsing() for the same snapshot and for its album views. The assertion below
// stops the build as soon as PortableLibrary no longer meets LibrarySpec.
static_assert(LibrarySpec<PortableLibrary>);

namespace {

// Keeps order and length: a song without a title gives an empty string instead of being skipped,
// so comparing two lists also catches a missing, extra or misplaced song.
QStringList titles(const SongList& songs)
{
    QStringList list;
    for (const SongPtr& song : songs)
        list << song->title().value_or(QString());
    return list;
}

// The closure owns a copy of `songs` and ignores the playlist it is handed, so each evaluation
// gives the same list and the caller's list may go away. Only sorting set on the playlist
// afterwards can change what it shows.
SmartPlaylistPtr smartPlaylist(const std::shared_ptr<LibraryAccess>& library, const QString& name, const SongList& songs,
                               bool isPrivate = false)
{
    SmartPlaylist::Description description;
    description.name = name;
    description.isPrivate = isPrivate;
    auto playlist = std::make_shared<SmartPlaylist>(description, [songs](SmartPlaylist&) { return songs; }, library);
    playlist->refresh();
    return playlist;
}

// Song b belongs to no album or artist, so finding it in songs() shows that the answer comes from
// the song sections and is not gathered from the other kinds.
TEST(PortableLibraryTest, APortableLibraryAnswersFromItsOwnSections)
{
    const SongPtr a = makeSong(QStringLiteral("A"));
    const SongPtr b = makeSong(QStringLiteral("B"));
    const auto album = std::make_shared<Album>(QStringLiteral("Album"), QStringLiteral("Artist"), SongList{a}, false, 1,
                                               std::nullopt);
    const auto artist = std::make_shared<Artist>(QStringLiteral("Artist"), AlbumList{album}, SongList{a});
    const auto playlist = std::make_shared<Playlist>(QStringLiteral("P"), SongList{b});
    // The empty sections sit in a different place for each kind: last for artists, first for
    // albums, in the middle for songs. Flattened, {b}, {}, {a} must read B, A, while the sectioned
    // answer must still have three entries.
    PortableLibrary library({{artist}, {}}, {{}, {album}}, {{b}, {}, {a}}, {playlist}, true);

    EXPECT_FALSE(library.isEmpty());
    EXPECT_TRUE(library.isPrivate());
    EXPECT_EQ(titles(library.songs()), (QStringList{"B", "A"}));
    EXPECT_EQ(library.entitySectionsFor(LibrarySection::songs).size(), 3u);
    // Index 1, because the leading empty section is kept. Dropping empty sections would move the
    // album to index 0 and shift every position a caller has worked out.
    EXPECT_EQ(library.entitySectionsFor(LibrarySection::albums)[1][0], album);
    EXPECT_EQ(library.entitiesFor(LibrarySection::artists), BrowsableLibrary::MediaEntityList{artist});
    EXPECT_EQ(library.entitiesFor(LibrarySection::playlists), BrowsableLibrary::MediaEntityList{playlist});
    // Playlists are handed over as a flat list, so their sectioned answer is that whole list as a
    // single section.
    EXPECT_EQ(library.entitySectionsFor(LibrarySection::playlists),
              std::vector<BrowsableLibrary::MediaEntityList>{{playlist}});
    for (const LibrarySection section : allLibrarySections()) {
        EXPECT_EQ(library.sectionedViewFor(section), nullptr);
        EXPECT_FALSE(library.prefersSectionedViewFor(section));
    }
    for (const LibrarySection section : {LibrarySection::genres, LibrarySection::composers, LibrarySection::years}) {
        EXPECT_TRUE(library.entitiesFor(section).empty());
        // The vector holds one empty list, not zero lists: a kind this library has no data for
        // still answers with a section, though entitiesFor() is empty.
        EXPECT_EQ(library.entitySectionsFor(section), std::vector<BrowsableLibrary::MediaEntityList>(1));
    }

    // The album, the artist and the playlist are still in place here, so emptiness is decided by
    // the songs alone, and sections that hold nothing do not count as content.
    library.setSortedSongs({{}, {}});
    EXPECT_TRUE(library.isEmpty());
}

TEST(PortableLibraryTest, TheEmptyLibraryHasOneEmptySectionOfEachKind)
{
    const auto empty = PortableLibrary::empty();
    // Pointers compare by address, so both calls must hand out one shared object, not two equal
    // ones.
    EXPECT_EQ(empty, PortableLibrary::empty());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_FALSE(empty->isPrivate());
    // One section with nothing in it, not an empty outer list, so the first section can be indexed
    // even when there are no songs.
    EXPECT_EQ(empty->sortedArtists().size(), 1u);
    EXPECT_EQ(empty->sortedAlbums().size(), 1u);
    EXPECT_EQ(empty->sortedSongs().size(), 1u);
    EXPECT_TRUE(empty->playlists().empty());
}

// Snapshots are built over the fake library, through which playlist references resolve.
class PortableSnapshotTest : public CoreTest::CoreFixture {
protected:
    // Changes the song it is given and returns that same object, not a copy. `favorite` drives
    // both user flags, so a song marked with it tests favourites and skipping together.
    static SongPtr withFlags(SongPtr song, bool hidden, bool favorite = false)
    {
        song->setHidden(hidden);
        song->setFavorite(favorite);
        song->setSkipWhenShuffling(favorite);
        return song;
    }
};

TEST_F(PortableSnapshotTest, EachSongIsCopiedOnceAndSharedWithoutHiddenSongsOrUserFlags)
{
    // `first` and `twin` share an identifier but differ in title, so the title of a copy tells
    // which of the two it was made from.
    const SongPtr first = withFlags(makeSong(QStringLiteral("First"), QStringLiteral("Band"), QStringLiteral("LP"), 1,
                                             QStringLiteral("same")),
                                    false, true);
    const SongPtr twin = makeSong(QStringLiteral("Twin"), QStringLiteral("Band"), QStringLiteral("LP"), 1,
                                  QStringLiteral("same")); // the same identifier as `first`
    const SongPtr hidden = withFlags(makeSong(QStringLiteral("Hidden"), QStringLiteral("Band"), QStringLiteral("LP"), 2), true);
    // Left out of the list given to the builder's constructor below and met only in the sections,
    // which shows that such a song is still copied.
    const SongPtr unlisted = makeSong(QStringLiteral("Unlisted"), QStringLiteral("Band"), QStringLiteral("LP"), 3);
    ASSERT_EQ(first->identifier(), twin->identifier());

    const auto album = std::make_shared<Album>(QStringLiteral("LP"), QStringLiteral("Band"), SongList{twin, hidden, unlisted},
                                               false, 3, 1999);
    const auto artist = std::make_shared<Artist>(QStringLiteral("Band"), AlbumList{album}, SongList{twin, hidden, unlisted});
    // The sections name `twin`, never `first`, yet the copy is expected to be titled "First":
    // songs are matched by identifier, and the one listed earlier in the constructor wins.
    // Reversing these two arguments would change the expected titles.
    PortableSnapshotBuilder builder({first, twin, hidden});
    const auto snapshot = builder.build({.artistSections = {{artist}},
                                         .albumSections = {{album}, {}},
                                         .songSections = {{twin, hidden}, {unlisted}},
                                         .playlists = {}});

    // {twin, hidden} shrinks to one song and {unlisted} keeps its one, so both sections stay and
    // only the hidden song goes.
    ASSERT_EQ(snapshot->sortedSongs().size(), 2u);
    const SongList sectionSongs = snapshot->songs();
    EXPECT_EQ(titles(sectionSongs), (QStringList{"First", "Unlisted"}));
    for (const SongPtr& song : sectionSongs) {
        // Each entry must be of the type that can be stored, not a live song passed through.
        EXPECT_NE(std::dynamic_pointer_cast<ArchivableSong>(song), nullptr);
        EXPECT_FALSE(song->isFavorite());
        EXPECT_FALSE(song->skipWhenShuffling());
    }
    // The library's own objects keep their flags.
    EXPECT_TRUE(first->isFavorite());
    EXPECT_TRUE(first->skipWhenShuffling());

    const AlbumPtr archivedAlbum = snapshot->sortedAlbums()[0][0];
    ASSERT_NE(std::dynamic_pointer_cast<ArchivableAlbum>(archivedAlbum), nullptr);
    EXPECT_EQ(archivedAlbum->releaseYear(), 1999);
    // The count is carried over from the source album and not recounted: it stays 3 although only
    // two songs are left in the copy.
    EXPECT_EQ(archivedAlbum->totalTrackCount(), 3);
    EXPECT_EQ(archivedAlbum->songs(), sectionSongs); // the very same copies
    const ArtistPtr archivedArtist = snapshot->sortedArtists()[0][0];
    ASSERT_NE(std::dynamic_pointer_cast<ArchivableArtist>(archivedArtist), nullptr);
    EXPECT_EQ(archivedArtist->songs(), sectionSongs);
    ASSERT_EQ(archivedArtist->albums().size(), 1u);
    // The album inside the artist is reached by another path than the album section, so it is
    // checked separately for leftovers and for sharing the same song copies.
    EXPECT_EQ(archivedArtist->albums()[0]->songs(), sectionSongs);
    EXPECT_FALSE(snapshot->isPrivate());
}

TEST_F(PortableSnapshotTest, PlaylistsAreCopiedInOrderWithoutHiddenSongs)
{
    const SongPtr a = makeSong(QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("Y"), 1);
    const SongPtr b = makeSong(QStringLiteral("b"), QStringLiteral("X"), QStringLiteral("Y"), 2);
    const SongPtr c = makeSong(QStringLiteral("c"), QStringLiteral("X"), QStringLiteral("Y"), 3);
    const SongPtr secret = withFlags(makeSong(QStringLiteral("secret"), QStringLiteral("X"), QStringLiteral("Y"), 4), true);
    library.setSongs({a, b, c, secret});

    const auto reversed = smartPlaylist(sharedLibrary, QStringLiteral("Reversed"), {a, b, c, secret});
    // Descending turns a, b, c, secret into secret, c, b, a; with the hidden song gone, the copy
    // below must read c, b, a. An ascending list could not show whether the playlist's own order
    // was followed.
    reversed->setSortDirection(PlaylistSortDirection::descending);
    const auto privateSmart = smartPlaylist(sharedLibrary, QStringLiteral("Private smart"), {a}, true);
    const auto utility = smartPlaylist(sharedLibrary, QStringLiteral("Utility"), {b});
    const auto privateUtility = smartPlaylist(sharedLibrary, QStringLiteral("Private utility"), {c}, true);
    const auto clean = std::make_shared<UserPlaylist>(QStringLiteral("Clean"), SongList{c, a}, sharedLibrary);
    const auto withSecret = std::make_shared<UserPlaylist>(QStringLiteral("With secret"), SongList{secret, b}, sharedLibrary);
    const auto system = std::make_shared<Playlist>(QStringLiteral("System"), SongList{a});

    // The groups come out as smart, user, utility, which is not the order they are named in here.
    // Being private keeps a utility list out but not a smart one, and the system library's list is
    // left out altogether.
    const auto runs = PortablePlaylists::select({.smart = {reversed, privateSmart},
                                                 .utility = {utility, privateUtility},
                                                 .systemLibrary = {system},
                                                 .user = {clean, withSecret}});
    // The builder gets no songs up front and no sections, so any songs in the result come by way
    // of the playlists. The same selection is built twice to compare the identities the copies
    // receive.
    const auto first = PortableSnapshotBuilder({}).build({.artistSections = {}, .albumSections = {}, .songSections = {},
                                                          .playlists = runs});
    const auto second = PortableSnapshotBuilder({}).build({.artistSections = {}, .albumSections = {}, .songSections = {},
                                                           .playlists = runs});

    const PlaylistList& playlists = first->playlists();
    QStringList names;
    for (const PlaylistPtr& playlist : playlists)
        names << playlist->name().value_or(QString());
    EXPECT_EQ(names, (QStringList{"Reversed", "Private smart", "Clean", "With secret", "Utility"}));

    // A smart list becomes a user playlist of its songs in its own order.
    const auto reversedCopy = std::dynamic_pointer_cast<UserPlaylist>(playlists[0]);
    ASSERT_NE(reversedCopy, nullptr);
    EXPECT_EQ(titles(reversedCopy->songs()), (QStringList{"c", "b", "a"}));
    // A copy of a smart list gets a new identity with every build, so two snapshots of the same
    // list cannot be matched by uuid. User playlists differ: theirs is kept.
    EXPECT_NE(reversedCopy->uuid(), std::dynamic_pointer_cast<UserPlaylist>(second->playlists()[0])->uuid());

    // A user playlist goes as it is, unless it holds a hidden song: then a copy with its identity.
    EXPECT_EQ(playlists[2], clean);
    const auto secretCopy = std::dynamic_pointer_cast<UserPlaylist>(playlists[3]);
    ASSERT_NE(secretCopy, nullptr);
    EXPECT_NE(secretCopy, withSecret);
    EXPECT_EQ(secretCopy->uuid(), withSecret->uuid());
    EXPECT_EQ(titles(secretCopy->songs()), QStringList{QStringLiteral("b")});
    // Leaving the song out must happen in the copy only; the user's own playlist still holds both
    // songs.
    EXPECT_EQ(titles(withSecret->songs()), (QStringList{"secret", "b"}));
}

// The stored form, read back as it would be from anywhere.
class PortableArchiveTest : public CoreTest::CoreFixture {
protected:
    // The file address is made from the title, because a stored song without an asset URL makes
    // the whole archive unreadable, as a case further down shows.
    static ArchivableSongPtr archived(const QString& title, bool hidden, bool favorite)
    {
        Song::Parameters parameters;
        parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/") + title + QStringLiteral(".mp3"));
        parameters.title = title;
        auto song = ArchivableSong::make(parameters, std::nullopt, false);
        // Comes before the setters: the reading test expects library.modifications to be empty at
        // its end, so preparing these songs must not add to it.
        song->setCanMarkAsModified(false);
        song->setHidden(hidden);
        song->setFavorite(favorite);
        song->setSkipWhenShuffling(favorite);
        return song;
    }

    // The library is put together directly and not through PortableSnapshotBuilder, so the
    // builder's filtering plays no part and the reading side is tested on its own.
    QJsonObject archiveJson(bool isPrivate)
    {
        // Every combination of the two flags occurs: favourite only ("one", "three"), hidden only
        // ("h1"), neither ("two") and both ("h2"). Each section made from them below mixes hidden
        // and visible songs.
        const SongList songs = {archived("one", false, true), archived("h1", true, false), archived("two", false, false),
                                archived("h2", true, true), archived("three", false, true)};
        const auto album = std::make_shared<ArchivableAlbum>(QStringLiteral("LP"), QStringLiteral("Band"), songs, false, 5,
                                                             std::nullopt);
        const auto artist = std::make_shared<ArchivableArtist>(QStringLiteral("Band"), AlbumList{album}, songs);
        const auto playlist = std::make_shared<UserPlaylist>(QStringLiteral("Mix"), SongList{});
        PortableArchivableLibrary library({{artist}}, {{album}}, {{songs[0], songs[1]}, {songs[2], songs[3], songs[4]}},
                                          {playlist});
        library.setPrivate(isPrivate);
        return library.toJson();
    }
};

TEST_F(PortableArchiveTest, ReadingDropsHiddenSongsAndClearsFlagsWhateverTheSenderSays)
{
    // The result must be the same for both values: a private mark written by the sender is not
    // taken over.
    for (const bool senderSaysPrivate : {false, true}) {
        const auto decoded = PortableArchivableLibrary::fromJson(archiveJson(senderSaysPrivate));
        ASSERT_NE(decoded, nullptr);
        EXPECT_FALSE(decoded->isPrivate());
        ASSERT_EQ(decoded->sortedSongs().size(), 2u);
        EXPECT_EQ(titles(decoded->sortedSongs()[0]), QStringList{QStringLiteral("one")});
        EXPECT_EQ(titles(decoded->sortedSongs()[1]), (QStringList{"two", "three"}));
        ASSERT_EQ(decoded->playlists().size(), 1u);
        EXPECT_EQ(decoded->playlists()[0]->name(), QStringLiteral("Mix"));

        // Songs are gathered along every path, the sections, the album, the artist and the
        // artist's album, since flags cleared on one path would not prove them cleared on objects
        // reached by another.
        SongList everywhere = decoded->songs();
        const AlbumPtr album = decoded->sortedAlbums()[0][0];
        const ArtistPtr artist = decoded->sortedArtists()[0][0];
        for (const SongList& more : {album->songs(), artist->songs(), artist->albums()[0]->songs()})
            everywhere.insert(everywhere.end(), more.begin(), more.end());
        for (const SongPtr& song : everywhere) {
            EXPECT_FALSE(song->isFavorite()) << song->title()->toStdString();
            EXPECT_FALSE(song->skipWhenShuffling()) << song->title()->toStdString();
        }
    }
    // Clearing the flags told the library nothing.
    EXPECT_TRUE(library.modifications.empty());
    EXPECT_TRUE(library.userMetadata.empty());
}

TEST_F(PortableArchiveTest, AnArchiveMissingAListOrHoldingSomethingElseIsNotRead)
{
    using Error = PortableArchivableLibrary::DecodingError;
    const QJsonObject valid = archiveJson(false);
    // Works on a copy of the valid archive and changes a single key, so the error reported can
    // only come from that key. An undefined value stands for removing it.
    const auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject changed = valid;
        if (value.isUndefined())
            changed.remove(key);
        else
            changed.insert(key, value);
        return changed;
    };
    struct Case {
        QJsonObject archive;
        Error expected;
    };
    // One bad element refuses the whole archive; it is not skipped to keep the rest. The expected
    // error names the list at fault, whether that list is absent, has the wrong shape or holds an
    // unreadable entry.
    const Case cases[] = {
        {with("playlists", QJsonValue::Undefined), Error::playlists},
        {with("sortedArtists", QJsonValue::Undefined), Error::sortedArtists},
        {with("sortedAlbums", QJsonArray{QJsonObject{}}), Error::sortedAlbums},          // not a list of lists
        {with("sortedSongs", QJsonArray{QJsonArray{QJsonObject{}}}), Error::sortedSongs}, // no asset URL
        {with("sortedSongs", QJsonArray{QJsonArray{42}}), Error::sortedSongs},
        {with("playlists", QJsonArray{QJsonObject{{"name", "no references"}}}), Error::playlists},
    };
    for (const Case& c : cases) {
        // New for each case, so that an error left by the case before cannot satisfy the
        // comparison.
        Error error{};
        EXPECT_EQ(PortableArchivableLibrary::fromJson(c.archive, &error), nullptr);
        EXPECT_EQ(error, c.expected);
    }
    // Without "isPrivate" it reads as not private.
    EXPECT_NE(PortableArchivableLibrary::fromJson(with("isPrivate", QJsonValue::Undefined)), nullptr);
}

// The library object's snapshot and its browsing answers.
class LibrarySnapshotTest : public LibraryTesting::VisibleAndHiddenSongFixture {};

TEST_F(LibrarySnapshotTest, TheLibrarySnapshotLeavesHiddenSongsOut)
{
    const auto snapshot = library->browsing().makePortableLibrary();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(titles(snapshot->songs()), QStringList{QStringLiteral("Visible")});
    EXPECT_FALSE(snapshot->songs()[0]->isFavorite());
    for (const AlbumPtr& album : snapshot->albums())
        EXPECT_EQ(titles(album->songs()), QStringList{QStringLiteral("Visible")});
    for (const ArtistPtr& artist : snapshot->artists())
        EXPECT_EQ(titles(artist->songs()), QStringList{QStringLiteral("Visible")});
    // Searches the written text itself, so the word is found in any field, including those the
    // object checks above do not look at.
    EXPECT_FALSE(QJsonDocument(snapshot->toJson()).toJson().contains("Secret"));
}

TEST_F(LibrarySnapshotTest, AlbumsAreServedAsASectionedViewOnlyWhenSortedByName)
{
    struct Case {
        std::optional<qint64> storedSorting;
        bool sectioned;
    };
    // The unset case must come first: nothing removes the stored value between cases, so after the
    // second one a default is always present. The value 9 lies beyond the others and answers as if
    // nothing were stored.
    const Case cases[] = {{std::nullopt, true}, {0, true}, {1, true}, {2, false}, {3, false}, {4, false}, {9, true}};
    for (const Case& c : cases) {
        if (c.storedSorting)
            VeskKitCore::Defaults::setInteger(*c.storedSorting, DefaultsKey::albumSortingInLibrary());
        EXPECT_EQ(library->browsing().prefersSectionedViewFor(LibrarySection::albums), c.sectioned);
        EXPECT_EQ(library->browsing().sectionedViewFor(LibrarySection::albums) != nullptr, c.sectioned);
        // Holds for every sorting, also where no sectioned view is offered: albums are not handed
        // out through the plain lists, which answer with one empty section.
        EXPECT_TRUE(library->browsing().entitiesFor(LibrarySection::albums).empty());
        EXPECT_EQ(library->browsing().entitySectionsFor(LibrarySection::albums), std::vector<BrowsableLibrary::MediaEntityList>(1));
    }
    EXPECT_TRUE(library->browsing().prefersSectionedViewFor(LibrarySection::songs));
    EXPECT_FALSE(library->browsing().prefersSectionedViewFor(LibrarySection::genres));
    // Here playlists come in three sections, unlike the single one a PortableLibrary answers with.
    EXPECT_EQ(library->browsing().entitySectionsFor(LibrarySection::playlists).size(), 3u);
}

} // namespace
