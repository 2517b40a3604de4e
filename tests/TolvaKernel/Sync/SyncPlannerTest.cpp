// The sync plan matches songs by identifier then identity, honours exclusions and swaps only for better copies.
#include "TolvaKernel/Sync/SongFuzzyIdentity.h"
#include "TolvaKernel/Sync/SyncPlanner.h"
#include "ManifestEntryIdentifiers.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Feeds SyncPlanner hand-made libraries and checks the plan it draws up. planned turns a Song into
// a manifest entry and input gathers two lists into a SyncPlanInput; tests then add what they
// need, such as a baseline, provenance or edit times, before calling plan. Songs are paired by
// identifier first, then by fuzzy identity. In a subscribe plan the remote side leads and local
// songs may be orphaned or deleted, while a sync plan also sends songs and returns an updated
// baseline.
struct Song {
    // Keep the fields in this order: designated initialisers have to follow it, and tombstone
    // passes identifier and title by position.
    const char* identifier;
    const char* title = "Go On!";
    const char* artist = "The Ravens";
    const char* album = "North Road";
    double duration = 200.0;
    // 0 stands for an unknown track, which does not prevent a match.
    qint64 track = 0;
    const char* content = "c";
    std::optional<qint64> fileSize = std::nullopt;
    std::optional<const char*> format = std::nullopt;
    std::optional<qint64> bitrate = std::nullopt;
};

SongManifestEntry planned(const Song& song)
{
    SongManifestEntry entry;
    entry.identifier = QLatin1String(song.identifier);
    entry.title = QLatin1String(song.title);
    entry.artistName = QLatin1String(song.artist);
    entry.albumTitle = QLatin1String(song.album);
    entry.duration = song.duration;
    entry.trackNumber = song.track;
    entry.contentHash = QLatin1String(song.content);
    // The identifier doubles as the hash, so songs with different identifiers never share a hash
    // and can be paired only through their identity.
    entry.equivalenceHash = QLatin1String(song.identifier);
    entry.fileSize = song.fileSize;
    if (song.format)
        entry.format = QLatin1String(*song.format);
    entry.bitrate = song.bitrate;
    return entry;
}

SyncPlanInput input(SyncRelationshipKind kind, const std::vector<Song>& local, const std::vector<Song>& remote)
{
    SyncPlanInput made;
    made.kind = kind;
    for (const auto& song : local)
        made.localManifest.songs.append(planned(song));
    for (const auto& song : remote)
        made.remoteManifest.songs.append(planned(song));
    return made;
}

using SyncTesting::identifiers;

QStringList list(std::initializer_list<const char*> names)
{
    QStringList made;
    for (const char* name : names)
        made.append(QLatin1String(name));
    return made;
}

TEST(SyncPlannerTest, MatchesByIdentifierThenByIdentityWithinItsTolerances)
{
    const auto same = SyncPlanner::plan(input(SyncRelationshipKind::subscribe, {{.identifier = "a"}, {.identifier = "b", .title = "Other"}}, {{.identifier = "a"}, {.identifier = "b", .title = "Other"}}));
    EXPECT_TRUE(same.isEmpty());

    // resized is updated because both sizes are known and differ (10 and 11); sized is not, as the
    // remote size is unknown. near pairs with local in spite of its case, album and track, being
    // exactly 3 seconds longer, while far is 3.001 seconds off and is fetched. untitled cannot be
    // matched by identity, so it is fetched.
    const auto plan = SyncPlanner::plan(input(SyncRelationshipKind::subscribe,
        {{.identifier = "edited"}, {.identifier = "resized", .title = "R", .fileSize = 10}, {.identifier = "sized", .title = "S", .fileSize = 10}, {.identifier = "local", .title = "T", .album = "", .track = 4}},
        {{.identifier = "edited", .content = "new"}, {.identifier = "resized", .title = "R", .fileSize = 11}, {.identifier = "sized", .title = "S"},
         {.identifier = "near", .title = "t", .album = "Any", .duration = 203.0, .track = 0}, {.identifier = "far", .title = "T", .duration = 203.001},
         {.identifier = "untitled", .title = "", .duration = 200}}));
    EXPECT_EQ(identifiers(plan.toUpdate), list({"edited", "resized"}));
    EXPECT_EQ(identifiers(plan.toFetch), list({"far", "untitled"}));

    // Two remote songs, 3 seconds longer and 1 second shorter, pair with the same local song: a
    // local song is not used up by its first match.
    const auto match = SyncPlanner::matchEntries(input(SyncRelationshipKind::subscribe, {{.identifier = "local", .title = "T", .album = "", .track = 4}}, {}).localManifest.songs,
                                                 {planned({.identifier = "near", .title = "t", .album = "Any", .duration = 203.0}),
                                                  planned({.identifier = "again", .title = "T", .duration = 199.0})});
    ASSERT_EQ(match.equivalents.size(), 2);
    EXPECT_EQ(match.equivalents[0].first.identifier, QStringLiteral("local"));
    EXPECT_EQ(match.equivalents[1].first.identifier, QStringLiteral("local"));
    EXPECT_TRUE(match.matchedLocalIdentifiers.contains(QStringLiteral("local")));
}

TEST(SyncPlannerTest, SubscribeSkipsExclusionsAndOrphansOrMirrorsWhatTheSourceDropped)
{
    auto subscribe = input(SyncRelationshipKind::subscribe,
                           {{.identifier = "live", .title = "L"}, {.identifier = "kept", .title = "K"}, {.identifier = "edited", .title = "E"}, {.identifier = "mine", .title = "M"}, {.identifier = "old", .title = "O"}, {.identifier = "still", .title = "S"}},
                           {{.identifier = "removed", .title = "X"}, {.identifier = "changedExcluded", .title = "C", .content = "x"}, {.identifier = "still2", .title = "S"}});
    // Same identifier as an excluded remote song with other content: the exclusion stops fetching,
    // but a copy already held is still updated.
    subscribe.localManifest.songs.append(planned({.identifier = "changedExcluded", .title = "C"}));
    subscribe.exclusions = {SongFuzzyIdentity::fromEntry(planned({.identifier = "removed", .title = "X"})).fuzzyKey(),
                            SongFuzzyIdentity::fromEntry(planned({.identifier = "changedExcluded", .title = "C"})).fuzzyKey()};
    // The flag tells whether the song is already orphaned, so old is not orphaned again. mine has
    // no entry, so it is left alone although the source lacks it. still stays because still2
    // matches its identity.
    subscribe.provenance = {{QStringLiteral("live"), false}, {QStringLiteral("kept"), false}, {QStringLiteral("edited"), false},
                            {QStringLiteral("old"), true}, {QStringLiteral("still"), false}};
    subscribe.localEditTimes = {{QStringLiteral("edited"), QDateTime::currentDateTimeUtc()}};

    const auto orphaning = SyncPlanner::plan(subscribe);
    EXPECT_TRUE(orphaning.toFetch.isEmpty());
    EXPECT_EQ(identifiers(orphaning.toUpdate), list({"changedExcluded"}));
    EXPECT_EQ(orphaning.toOrphan, list({"live", "kept", "edited"}));
    EXPECT_TRUE(orphaning.toDeleteLocal.isEmpty());
    EXPECT_FALSE(orphaning.updatedBaseline);

    subscribe.mirrorDeletions = true;
    const auto mirroring = SyncPlanner::plan(subscribe);
    EXPECT_EQ(identifiers(mirroring.toDeleteLocal), list({"live", "kept"}));
    // The local edit protects edited from mirrored deletion: it is orphaned, while live and kept
    // are deleted.
    EXPECT_EQ(mirroring.toOrphan, list({"edited"}));
}

TEST(SyncPlannerTest, QualitySwapsOnlyForBetterEquivalentCopiesWhenAsked)
{
    // mp3 is swapped as aac at 320 outweighs mp3 at 384 (320 × 1.25 = 400), while mp3b stays since
    // 256 × 1.25 = 320 only ties. flac goes by size, 11 over 10. bare has no format, so its copies
    // cannot be ranked and it stays.
    auto swapping = input(SyncRelationshipKind::subscribe,
        {{.identifier = "lossy", .title = "A", .format = "mp3", .bitrate = 320}, {.identifier = "mp3", .title = "B", .format = "mp3", .bitrate = 384},
         {.identifier = "mp3b", .title = "C", .format = "mp3", .bitrate = 320}, {.identifier = "flac", .title = "D", .fileSize = 10, .format = "flac"},
         {.identifier = "bare", .title = "F", .bitrate = 100}},
        {{.identifier = "lossless", .title = "A", .format = "FLAC"}, {.identifier = "aac", .title = "B", .format = "aac", .bitrate = 320},
         {.identifier = "aac2", .title = "C", .format = "aac", .bitrate = 256}, {.identifier = "flac2", .title = "D", .fileSize = 11, .format = "flac"},
         {.identifier = "withFormat", .title = "F", .format = "flac"}});
    EXPECT_TRUE(SyncPlanner::plan(swapping).qualitySwaps.isEmpty());
    swapping.preferHigherQuality = true;
    const auto plan = SyncPlanner::plan(swapping);
    QStringList swapped;
    for (const auto& swap : plan.qualitySwaps)
        swapped.append(swap.localIdentifier + QLatin1Char('>') + swap.remote.identifier);
    EXPECT_EQ(swapped, list({"lossy>lossless", "mp3>aac", "flac>flac2"}));
}

TEST(SyncPlannerTest, SyncExchangesWhatTheBaselineDidNotKnowAndWeighsTombstonesAgainstEdits)
{
    // Without a baseline, a song missing on one side counts as new on the other, so mine is sent
    // and theirs fetched.
    const auto first = SyncPlanner::plan(input(SyncRelationshipKind::sync, {{.identifier = "both"}, {.identifier = "mine", .title = "M"}}, {{.identifier = "both"}, {.identifier = "theirs", .title = "T"}}));
    EXPECT_EQ(identifiers(first.toFetch), list({"theirs"}));
    EXPECT_EQ(identifiers(first.toSend), list({"mine"}));
    EXPECT_EQ(first.updatedBaseline, (QSet<QString>{QStringLiteral("both"), QStringLiteral("mine"), QStringLiteral("theirs")}));

    auto later = input(SyncRelationshipKind::sync, {{.identifier = "mine", .title = "M"}, {.identifier = "editedLater", .title = "E"}, {.identifier = "editedSame", .title = "S"}, {.identifier = "gone", .title = "G"}},
                       {{.identifier = "theirs", .title = "T"}});
    // Both were known at the last sync, so their absence on one side does not make them new: mine
    // is not sent and theirs not fetched.
    later.baseline = QSet<QString>{QStringLiteral("mine"), QStringLiteral("theirs")};
    const QDateTime deletedAt = QDateTime::currentDateTimeUtc();
    const auto tombstone = [&](const char* identifier, const char* title) {
        return SyncPlannedDeletion{SongFuzzyIdentity::fromEntry(planned({identifier, title})).fuzzyKey(), deletedAt};
    };
    later.incomingDeletions = {tombstone("editedLater", "E"), tombstone("editedSame", "S"), tombstone("gone", "G"),
                               tombstone("gone", "G"), tombstone("nobody", "N")};
    // An edit must be later than the deletion to save the song: one second after keeps
    // editedLater, which is then sent, while the same instant lets editedSame be deleted.
    later.localEditTimes = {{QStringLiteral("editedLater"), deletedAt.addSecs(1)}, {QStringLiteral("editedSame"), deletedAt}};
    later.outgoingDeletions = {tombstone("x", "X")};
    const auto plan = SyncPlanner::plan(later);
    EXPECT_TRUE(plan.toFetch.isEmpty());
    // gone appears twice because its tombstone came twice, so whatever carries out the plan must
    // cope with a song already deleted.
    EXPECT_EQ(identifiers(plan.toDeleteLocal), list({"editedSame", "gone", "gone"}));
    EXPECT_EQ(identifiers(plan.toSend), list({"editedLater"}));
    EXPECT_EQ(plan.toDeleteRemote, later.outgoingDeletions);
    EXPECT_TRUE(plan.toUpdate.isEmpty());
    EXPECT_TRUE(plan.toOrphan.isEmpty());
    // Four local identifiers and one remote make 5, the songs due for deletion included.
    EXPECT_EQ(plan.updatedBaseline->size(), 5);
}

} // namespace
