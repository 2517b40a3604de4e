// Merging another library's state takes plays, likes and lyrics by their rules; a stateless one clears no like.
#include "TolvaCore/Sync/LocalSongIndex.h"
#include "TolvaCore/Sync/ReceivedLibrary.h"
#include "TolvaCore/Sync/SongStateMerge.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"

#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include <gtest/gtest.h>

using namespace Tolva;
using namespace Tolva::Sync;

namespace {

// The defaults describe one complete song. A case names only the fields it changes, so each one
// shows the effect of just those.
struct Fields {
    const char* file = "a.mp3";
    std::optional<QString> title = QStringLiteral("Go");
    std::optional<QString> artist = QStringLiteral("Ada");
    std::optional<QString> albumArtist;
    std::optional<QString> album = QStringLiteral("North");
    int track = 1;
    double duration = 200;
};

// The file name sets only the location and the identifier. Two songs made with different files but
// otherwise equal fields are therefore the same song to the matching.
SongPtr songOf(const Fields& fields)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/") + QLatin1String(fields.file));
    parameters.title = fields.title;
    parameters.artistName = fields.artist;
    parameters.albumArtistName = fields.albumArtist;
    parameters.albumTitle = fields.album;
    parameters.albumTrackNumber = fields.track;
    parameters.playbackDuration = fields.duration;
    return ArchivableSong::makeDetached(parameters, QLatin1String(fields.file), false);
}

// Songs are matched by title, artist, album, track and duration. An unknown album or track does
// not rule a match out, but title, artist and duration must all be there.
TEST(LocalSongIndex, MatchesOnlyByFuzzyIdentity)
{
    const SongPtr local = songOf({});
    // Has a title of its own, so a received "Hidden" could only match this song and not the
    // visible one.
    const SongPtr hidden = songOf({.file = "h.mp3", .title = QStringLiteral("Hidden")});
    hidden->setHidden(true);
    const LocalSongIndex index({local, hidden});
    struct Case {
        const char* name;
        Fields received;
        bool matches;
    };
    // The local song lasts 200 s, so 202.9 is 2.9 s away and matches, while 204 is 4 s away and
    // does not. Track 0 and a missing album mean unknown, whereas track 2 is a real difference
    // from track 1.
    const Case cases[] = {
        {"the same song", {.file = "x.mp3"}, true},
        {"case and accents aside", {.title = QStringLiteral("GO"), .artist = QStringLiteral("ADA")}, true},
        {"within 3 s", {.duration = 202.9}, true},
        {"its album artist for the artist", {.artist = QStringLiteral("Other"), .albumArtist = QStringLiteral("Ada")}, true},
        {"no album on one side", {.album = std::nullopt}, true},
        {"no track number on one side", {.track = 0}, true},
        {"beyond 3 s", {.duration = 204}, false},
        {"another artist", {.artist = QStringLiteral("Bo")}, false},
        {"another track", {.track = 2}, false},
        // Sparse songs lend nothing to whichever song happens to share a track number.
        {"no title", {.title = std::nullopt}, false},
        {"no artist", {.artist = std::nullopt}, false},
        {"no duration", {.duration = 0}, false},
        {"a hidden local song", {.title = QStringLiteral("Hidden")}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(index.match(*songOf(c.received)) == local, c.matches) << c.name;
    // The untitled song is left out and the order is kept. Two received songs that find the same
    // local one give it twice, so callers must not expect distinct songs.
    EXPECT_EQ(index.matches({songOf({}), songOf({.title = std::nullopt}), songOf({.file = "y.mp3"})}), (SongList{local, local}));
}

// Counts take the larger value and the last play the later one, while the date added takes the
// earlier. Flags follow the received side even when it says false, and lyrics only fill a gap.
TEST(SongStateMerge, TakesCountsDatesFlagsAndLyricsByTheirRules)
{
    const QDateTime early(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime late(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    // Each case sets up both songs, names the rule that must hold afterwards, and says whether the
    // merge should report a change.
    struct Case {
        const char* name;
        std::function<void(Song& local, Song& received)> arrange;
        std::function<bool(const Song& local)> holds;
        bool changed;
    };
    // Values missing on the received side erase nothing: a song never played there leaves the
    // local date in place and reports no change. Flags are different, as a received false is an
    // answer and clears the local like.
    const Case cases[] = {
        {"plays never decrease", [](Song& l, Song& r) { l.setPlayCount(5); r.setPlayCount(3); },
         [](const Song& l) { return l.playCount() == 5; }, false},
        {"the larger play count", [](Song& l, Song& r) { l.setPlayCount(3); r.setPlayCount(5); },
         [](const Song& l) { return l.playCount() == 5; }, true},
        {"the larger skip count", [](Song& l, Song& r) { l.setSkipCount(1); r.setSkipCount(4); },
         [](const Song& l) { return l.skipCount() == 4; }, true},
        {"the later last play", [&](Song& l, Song& r) { l.setDateLastPlayed(early); r.setDateLastPlayed(late); },
         [&](const Song& l) { return l.dateLastPlayed() == late; }, true},
        {"never played there", [&](Song& l, Song&) { l.setDateLastPlayed(late); },
         [&](const Song& l) { return l.dateLastPlayed() == late; }, false},
        {"the earlier date added", [&](Song& l, Song& r) { l.setDateAdded(late); r.setDateAdded(early); },
         [&](const Song& l) { return l.dateAdded() == early; }, true},
        {"a received false clears a favourite", [](Song& l, Song&) { l.setFavorite(true); },
         [](const Song& l) { return !l.isFavorite(); }, true},
        {"skip when shuffling", [](Song&, Song& r) { r.setSkipWhenShuffling(true); },
         [](const Song& l) { return l.skipWhenShuffling(); }, true},
        {"lyrics where there are none", [](Song&, Song& r) { r.setLyrics(QStringLiteral("la la")); },
         [](const Song& l) { return l.lyrics() == QStringLiteral("la la"); }, true},
        {"never over local lyrics", [](Song& l, Song& r) { l.setLyrics(QStringLiteral("mine")); r.setLyrics(QStringLiteral("theirs")); },
         [](const Song& l) { return l.lyrics() == QStringLiteral("mine"); }, false},
    };
    for (const Case& c : cases) {
        const SongPtr local = songOf({});
        const SongPtr received = songOf({});
        // Both songs start with the same date added. Otherwise a difference in dates could be
        // reported as a change in cases that are about something else.
        local->setDateAdded(early);
        received->setDateAdded(early);
        c.arrange(*local, *received);
        // The result must be false when the local song already had the winning values, so a caller
        // can tell which songs need saving.
        EXPECT_EQ(SongStateMerge::mergeInto(*local, *received), c.changed) << c.name;
        EXPECT_TRUE(c.holds(*local)) << c.name;
    }
}

// A received song lends its state only if it is named in the given set and also finds a local
// song.
TEST(SongStateMerge, OnlyMatchedEntriesLendTheirState)
{
    const SongPtr local = songOf({.file = "local.mp3"});
    const LocalSongIndex index({local});
    const SongPtr match = songOf({.file = "m.mp3"});
    match->setPlayCount(9);
    // Named in the set below but without a title, so it finds no local song and its 50 plays go
    // nowhere.
    const SongPtr sparse = songOf({.file = "s.mp3", .title = std::nullopt});
    sparse->setPlayCount(50);
    // Would match the local song by its fields but is not named in the set, so its 70 plays must
    // not be taken.
    const SongPtr other = songOf({.file = "o.mp3"});
    other->setPlayCount(70);
    PortableLibrary received({{}}, {{}}, {{match, sparse, other}}, {});
    const auto merged = SongStateMerge::mergeMatched(received, {QStringLiteral("m.mp3"), QStringLiteral("s.mp3")}, index);
    EXPECT_EQ(merged.changed, (SongList{local}));
    // Only the untitled song counts as unmatched. The one not named in the set is passed over
    // without being counted.
    EXPECT_EQ(merged.unmatched, 1);
    EXPECT_EQ(local->playCount(), 9);
}

// A device that keeps no profile for this one sends its library without likes or plays: read as all
// unliked, it would clear this library's likes.
TEST(SongStateMerge, ALibrarySentWithoutItsStateClearsNoLike)
{
    const SongPtr local = songOf({.file = "local.mp3"});
    local->setFavorite(true);
    local->setSkipWhenShuffling(true);
    const LocalSongIndex index({local});
    // Carries neither flags nor plays, exactly as a song from a library sent without its state
    // would read.
    const SongPtr bare = songOf({.file = "m.mp3"});
    const PortableLibrary stateless({{}}, {{}}, {{bare}}, {});
    SongStateMerge::mergeMatched(stateless, {QStringLiteral("m.mp3")}, index);
    EXPECT_TRUE(local->isFavorite());
    EXPECT_TRUE(local->skipWhenShuffling());

    // With state shown (a song played elsewhere in it), its flags win as ever.
    const SongPtr played = songOf({.file = "p.mp3", .title = QStringLiteral("Elsewhere")});
    played->setPlayCount(1);
    const PortableLibrary stated({{}}, {{}}, {{bare, played}}, {});
    // The same song and the same set as before; only the library around it differs, and now the
    // like is cleared.
    SongStateMerge::mergeMatched(stated, {QStringLiteral("m.mp3")}, index);
    EXPECT_FALSE(local->isFavorite());
    EXPECT_FALSE(local->skipWhenShuffling());
}

// The plan only ever adds. It lists playlists to create and songs to append, and changes nothing
// itself.
TEST(SongStateMerge, PlaylistsAreCreatedOrAppendedNeverShortened)
{
    const SongPtr a = songOf({.file = "a.mp3", .title = QStringLiteral("A")});
    const SongPtr b = songOf({.file = "b.mp3", .title = QStringLiteral("B")});
    const LocalSongIndex index({a, b});
    // All these songs share one file name and differ by title, so they reach their local copies
    // through the title alone.
    const auto there = [](const char* title) { return songOf({.file = "r.mp3", .title = QLatin1String(title)}); };
    // One playlist for each rule: new, partly present, without any local song, empty, named like a
    // reserved one, and without a name.
    const PlaylistList received{
        std::make_shared<Playlist>(QStringLiteral("Road"), SongList{there("A"), there("B")}),
        std::make_shared<Playlist>(QStringLiteral("Kept"), SongList{there("A"), there("B")}),
        std::make_shared<Playlist>(QStringLiteral("Strangers"), SongList{there("Z")}),
        std::make_shared<Playlist>(QStringLiteral("Empty"), SongList{}),
        std::make_shared<Playlist>(QStringLiteral("liked songs"), SongList{there("A")}),
        std::make_shared<Playlist>(QString(), SongList{there("A")}),
    };
    const PlaylistList local{std::make_shared<Playlist>(QStringLiteral("Kept"), SongList{b}),
                             std::make_shared<Playlist>(QStringLiteral("Strangers"), SongList{a})};
    // The last argument lists names to leave alone, so the received "liked songs" is skipped
    // although its song exists here.
    const auto plan = SongStateMerge::planPlaylists(received, index, local, {QStringLiteral("liked songs")});
    // "Road" is new and "Empty" was already empty when received, so both are created. "Strangers"
    // finds no local song and leaves the local playlist of that name untouched.
    ASSERT_EQ(plan.created.size(), 2u);
    EXPECT_EQ(plan.created[0].name, QStringLiteral("Road"));
    EXPECT_EQ(plan.created[0].songs, (SongList{a, b}));
    EXPECT_EQ(plan.created[1].name, QStringLiteral("Empty"));
    ASSERT_EQ(plan.appended.size(), 1u);
    EXPECT_EQ(plan.appended[0].name, QStringLiteral("Kept"));
    // Only the missing song is listed, since "Kept" already holds the other one. Appending puts it
    // at the end, as in the applied lists below.
    EXPECT_EQ(plan.appended[0].songs, (SongList{a}));

    // Planned again once applied: nothing to do.
    const PlaylistList applied{std::make_shared<Playlist>(QStringLiteral("Road"), SongList{a, b}),
                               std::make_shared<Playlist>(QStringLiteral("Kept"), SongList{b, a}),
                               std::make_shared<Playlist>(QStringLiteral("Empty"), SongList{})};
    // No local "Strangers" exists this time, and it is still not created: a playlist whose songs
    // are all unknown here makes nothing, unlike one that was received empty.
    const auto again = SongStateMerge::planPlaylists(received, index, applied, {QStringLiteral("liked songs")});
    EXPECT_TRUE(again.created.empty());
    EXPECT_TRUE(again.appended.empty());
}

// A received library is turned into a manifest like a device's own, either whole or cut down to
// one playlist.
TEST(ReceivedLibrary, ManifestAndScopes)
{
    const SongPtr a = songOf({.file = "a.mp3", .title = QStringLiteral("A")});
    const SongPtr b = songOf({.file = "b.mp3", .title = QStringLiteral("B")});
    const SongPtr c = songOf({.file = "c.mp3", .title = QStringLiteral("C")});
    const auto library = std::make_shared<const PortableLibrary>(
        std::vector<ArtistList>{{}}, std::vector<AlbumList>{{}}, std::vector<SongList>{{a, b}, {c}},
        PlaylistList{std::make_shared<Playlist>(QStringLiteral("Road"), SongList{c, a})});
    const LibraryManifest manifest = ReceivedLibrary::manifest(*library, QStringLiteral("PEER"));
    // The songs stand in two sections but come out as one list, in section order.
    ASSERT_EQ(manifest.songs.size(), 3);
    EXPECT_EQ(manifest.songs[0].identifier, QStringLiteral("a.mp3"));
    EXPECT_EQ(manifest.songCount, 3);
    EXPECT_EQ(manifest.peerIdentifier, QStringLiteral("PEER"));
    // The hash must follow from the listed songs, so it can be compared with one computed
    // elsewhere from equal entries.
    EXPECT_EQ(manifest.libraryHash, LibraryManifest::computeLibraryHash(manifest.songs));

    // The whole-library scope returns the very same object, not a copy.
    EXPECT_EQ(ReceivedLibrary::scoped(library, SyncSourceScope::library()), library);
    const auto road = ReceivedLibrary::scoped(library, SyncSourceScope::playlist(QStringLiteral("Road")));
    // The playlist holds C before A, yet the scoped library gives A before C: songs keep the
    // library's order, and the playlist only picks them.
    EXPECT_EQ(road->songs(), (SongList{a, c}));
    // The playlist serves as a filter and is not carried along itself.
    EXPECT_TRUE(road->playlists().empty());
    const LibraryManifest scopedManifest = ReceivedLibrary::manifest(*road, QStringLiteral("PEER"));
    EXPECT_EQ(scopedManifest.albumCount, 0);
    EXPECT_EQ(scopedManifest.artistCount, 0);
    // Case matters: no such playlist means an empty other side.
    EXPECT_TRUE(ReceivedLibrary::scoped(library, SyncSourceScope::playlist(QStringLiteral("road")))->isEmpty());
}

} // namespace
