// What goes to the watch: the newest chosen songs within the room, with their playlists and tags.
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/Watch/WatchSyncWire.h"
#include "TolvaKernel/Watch/WatchWireNames.h"
#include "WatchTransfer/Sync/WatchSyncEvaluation.h"
#include "WatchTransfer/Sync/WatchSyncSelection.h"

#include "Support/TemporaryHome.h"

#include "FakeWatchLink.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace Tolva;
using WatchTesting::idsOf;
using WatchTesting::texts;
using Scope = WatchSyncSelection::Scope;

namespace {

// A copied song of `megabytes` × 1,000,000 bytes added `day` days into 2024.
SongRecord song(const char* id, int day, qint64 megabytes, bool system = false)
{
    // No audio file stands behind the row. The choice goes by the size stored here, so a test can
    // have a song of 50 MB at no cost.
    SongRecord record;
    record.id = QString::fromUtf8(id);
    record.assetURL = record.id;
    record.dateAdded = QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()).addDays(day);
    record.dateImported = record.dateAdded;
    record.fileSize = megabytes * 1'000'000;
    record.isSystemLibraryItem = system;
    return record;
}



} // namespace

TEST(WatchSyncEvaluation, ChoosesNewestFirstWithinTheBudget)
{
    // The sizes of the four copied songs add up to 12 MB. a and b share a day and are listed as b,
    // a, so the expected a, b shows that the id settles a tie. The system song is the newest and
    // must still be passed over.
    const std::vector<SongRecord> library = {
        song("old", 1, 2), song("b", 5, 3), song("a", 5, 3), song("new", 9, 4), song("system", 20, 1, true),
    };
    const QHash<QString, std::vector<QString>> playlists = {
        {QStringLiteral("p"), texts({"old", "system"})},
        {QStringLiteral("q"), texts({"b"})},
    };
    // With room for 9, new and a take 7 and b would make 10, so the walk ends there, although old
    // with its 2 would have fitted. With 3, new is already too large and nothing follows it. Room
    // for 12 is filled exactly, so the limit itself is allowed.
    const struct {
        const char* name;
        Scope scope;
        qint64 capacity;
        std::vector<QString> expected;
    } cases[] = {
        {"everything fits", Scope::library(), 100, texts({"new", "a", "b", "old"})},
        {"nothing at zero", Scope::library(), 0, {}},
        {"nothing below zero", Scope::library(), -3, {}},
        {"stops at the first that passes", Scope::library(), 9, texts({"new", "a"})},
        {"newest alone too large", Scope::library(), 3, {}},
        {"exactly full", Scope::library(), 12, texts({"new", "a", "b", "old"})},
        {"playlists in scope, system songs never", Scope::playlists(texts({"p", "q"})), 100, texts({"b", "old"})},
        {"unknown playlist", Scope::playlists(texts({"gone"})), 100, {}},
        {"no playlists", Scope::playlists({}), 100, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(WatchSyncEvaluation::desiredSongs(library, c.scope, c.capacity, playlists)), c.expected) << c.name;
}

TEST(WatchSyncSelection, ReadsOnlyWhatWasStoredWhole)
{
    // The order of the keys doesn't matter and a capacity of 0 is valid. The scope must name
    // exactly one of library and playlists, playlists need their list of texts under _0, and a
    // missing capacity is not replaced by a default.
    const struct {
        const char* json;
        std::optional<WatchSyncSelection> expected;
    } cases[] = {
        {R"({"capacityMB":512,"scope":{"library":{}}})", WatchSyncSelection{Scope::library(), 512}},
        {R"({"scope":{"playlists":{"_0":["b","a"]}},"capacityMB":0})", WatchSyncSelection{Scope::playlists(texts({"b", "a"})), 0}},
        {R"({"capacityMB":512,"scope":{}})", std::nullopt},
        {R"({"capacityMB":512,"scope":{"library":{},"playlists":{"_0":[]}}})", std::nullopt},
        {R"({"scope":{"library":{}}})", std::nullopt},
        {R"({"capacityMB":512,"scope":{"playlists":{}}})", std::nullopt},
        {R"({"capacityMB":512,"scope":{"playlists":{"_0":[1]}}})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WatchSyncSelection::decoded(QByteArray(c.json)), c.expected) << c.json;

    const WatchSyncSelection chosen{Scope::playlists(texts({"x", "y"})), 64};
    EXPECT_EQ(WatchSyncSelection::decoded(chosen.encoded()), chosen);
    // The order of the chosen playlists counts in the comparison, so the same ids the other way
    // round make a different selection.
    EXPECT_NE(chosen, (WatchSyncSelection{Scope::playlists(texts({"y", "x"})), 64}));

    // Gives loading and storing a home of their own, so the first load finds nothing stored and
    // falls back to the default selection.
    TestSupport::TemporaryHome home;
    EXPECT_EQ(WatchSyncSelection::load(), WatchSyncSelection{});
    chosen.store();
    EXPECT_EQ(WatchSyncSelection::load(), chosen);
}

// A pass over a library database: what the delta carries for each scope.
TEST(WatchSyncEvaluationPass, TheDeltaCarriesTheChosenSongsTheirPlaylistsAndMetadata)
{
    auto database = LibraryDatabase::openInMemory();
    // The days put new.flac first, then big.mp3, then old.mp3. The 50 MB song stands in the
    // middle, so a small room ends the walk before old.mp3.
    database->writes().saveSongRecords({song("new.flac", 9, 1), song("old.mp3", 1, 1), song("big.mp3", 5, 50),
                                        song("system.mp3", 20, 1, true)});
    const QDateTime modified(QDate(2024, 2, 1), QTime(0, 0), QTimeZone::utc());
    const auto playlist = [&](const char* id, qint64 order) {
        return PlaylistRecord{QString::fromUtf8(id), QString::fromUtf8(id), QStringLiteral("user"), 0, 0, modified, order, false, 0};
    };
    // The third playlist has no entry in the song lists. It is expected in none of the cases
    // below.
    database->playlists().replacePlaylists(QStringLiteral("user"), {playlist("withNew", 0), playlist("onlyBig", 1), playlist("empty", 2)},
                                           {{QStringLiteral("withNew"), texts({"system.mp3", "new.flac"})},
                                            {QStringLiteral("onlyBig"), texts({"big.mp3"})}});
    UserMetadataRecord liked{QStringLiteral("old.mp3"), true, false, false, 2, 0, std::nullopt, modified};
    UserMetadataRecord played{QStringLiteral("new.flac"), false, false, false, 5, 0, modified, modified};
    database->userMetadata().saveUserMetadata({liked, played});

    // All three songs need 52 MB and fit in 100. With 10, new.flac takes 1 and big.mp3 would make
    // 51, so the walk stops and old.mp3 is left out too. In library scope a playlist goes along
    // when one of its songs does; a playlist chosen by name goes even if none fit. The result
    // follows the playlists' own order, not that of the scope.
    const struct {
        const char* name;
        WatchSyncSelection selection;
        std::vector<QString> songs;
        std::vector<QString> playlists;
    } cases[] = {
        {"library within the room", {Scope::library(), 100}, texts({"new.flac", "big.mp3", "old.mp3"}),
         texts({"withNew", "onlyBig"})},
        {"a song past the room stops the walk", {Scope::library(), 10}, texts({"new.flac"}), texts({"withNew"})},
        {"playlists, one past the room", {Scope::playlists(texts({"onlyBig", "withNew", "gone"})), 10},
         texts({"new.flac"}), texts({"withNew", "onlyBig"})},
        {"no room", {Scope::library(), 0}, {}, {}},
    };
    for (const auto& c : cases) {
        // The watch is said to hold one song of this library and one unknown to it.
        const auto evaluation = WatchSyncEvaluation::evaluate(*database, texts({"old.mp3", "elsewhere"}), c.selection);
        ASSERT_TRUE(evaluation && evaluation->encodedDelta) << c.name;
        EXPECT_EQ(idsOf(evaluation->desired), c.songs) << c.name;
        const WatchSyncDelta delta = WatchSyncWire::decodeDelta(*evaluation->encodedDelta);
        EXPECT_EQ(idsOf(delta.upsertSongs), c.songs) << c.name;
        // The songs travel newest first, but the revision is taken from their sorted ids, so it
        // depends on which songs are chosen and not on their order.
        std::vector<QString> sortedIDs = c.songs;
        WatchWireNames::sortPlain(sortedIDs);
        EXPECT_EQ(delta.revision, WatchWireNames::revision(sortedIDs)) << c.name;
        EXPECT_EQ(evaluation->revision, delta.revision) << c.name;
        for (const SongRecord& sent : delta.upsertSongs)
            EXPECT_EQ(sent.filename, WatchWireNames::wireFilename(sent.id)) << c.name;
        std::vector<QString> playlistIDs;
        for (const WatchPlaylistPayload& payload : delta.playlists)
            playlistIDs.push_back(payload.playlist.id);
        EXPECT_EQ(playlistIDs, c.playlists) << c.name;
        // What the watch holds and should no longer hold, in sorted order. When everything fits,
        // old.mp3 is wanted and elsewhere alone is removed; in the other cases both are.
        std::vector<QString> removed = texts({"elsewhere", "old.mp3"});
        removed.erase(std::remove_if(removed.begin(), removed.end(),
                                     [&](const QString& id) { return evaluation->desiredIDs.contains(id); }),
                      removed.end());
        EXPECT_EQ(delta.removeSongIDs, removed) << c.name;
        std::vector<QString> metadataIDs;
        for (const UserMetadataRecord& metadata : delta.userMetadata)
            metadataIDs.push_back(metadata.songID);
        // Metadata goes along for chosen songs that have a record, in the order of the sorted ids.
        // In the first case that is new.flac, then old.mp3, while big.mp3 has no record and is
        // skipped.
        std::vector<QString> expectedMetadata;
        for (const QString& id : sortedIDs) {
            if (id == QLatin1String("old.mp3") || id == QLatin1String("new.flac"))
                expectedMetadata.push_back(id);
        }
        EXPECT_EQ(metadataIDs, expectedMetadata) << c.name;
    }
    // The system library's song still shows in its playlist's payload.
    const auto evaluation = WatchSyncEvaluation::evaluate(*database, {}, {Scope::library(), 100});
    const WatchSyncDelta delta = WatchSyncWire::decodeDelta(*evaluation->encodedDelta);
    // The payload repeats the playlist's stored list in its own order, so it can name a song that
    // isn't among those sent.
    EXPECT_EQ(delta.playlists.at(0).songIDs, texts({"system.mp3", "new.flac"}));
}
