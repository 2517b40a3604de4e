// What a sync or restore run decides from the two libraries: files to fetch and push, merges, playlists,
// deletions behind the safeguard, phases and the stamped profile.
#include "TolvaCore/Sync/SyncRunPlan.h"

#include "SyncRunFakes.h"

#include "TolvaCore/Sync/LocalSongIndex.h"
#include "TolvaCore/Sync/ReceivedLibrary.h"

#include <gtest/gtest.h>

namespace SyncRunPlanCases {

using namespace SyncRunFakes;
// The run's plan, not the library planner's, which a neighbouring test file may bring in.
using Tolva::Sync::SyncPlan;

// The two libraries a plan compares. The local songs are shared objects, so a merge done after
// planning can be seen through them.
struct Sides {
    SongList local;
    std::shared_ptr<const PortableLibrary> remote;
};

// Here: A, B and `localOnly` songs of its own. There: A (a favourite played 7 times, under its own
// name), C and D, and the playlist "Road" of A and C.
Sides sides(int localOnly)
{
    // The local list has two songs more than `localOnly`: sides(3) gives A, B, L0, L1 and L2.
    QStringList titles{QStringLiteral("A"), QStringLiteral("B")};
    for (int i = 0; i < localOnly; ++i)
        titles << QStringLiteral("L%1").arg(i);
    SongList there = remoteSongs({QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")});
    // Set on the song itself, before the library and the playlist take it, so both hold the same A
    // with its favourite mark and plays.
    there[0]->setFavorite(true);
    there[0]->setPlayCount(7);
    const PlaylistList playlists{std::make_shared<Playlist>(QStringLiteral("Road"), SongList{there[0], there[1]})};
    return {localSongs(titles), libraryOf(there, playlists)};
}

// Plans from the library alone, without a manifest from the partner; the test with foreign
// identifiers calls planRun() itself for that reason. `push` says whether the partner can receive
// files.
SyncPlan plan(const SyncRequest& request, const Sides& sides, const PlaylistList& localPlaylists = {}, bool push = true,
              bool folderMissing = false)
{
    const LocalSnapshot local{sides.local, 1, 1, QStringLiteral("HERE"), localPlaylists, folderMissing};
    return planRun(request, local, sides.remote, std::nullopt, {QStringLiteral("THERE"), QStringLiteral("Kitchen"), push},
                   QDateTime::currentDateTimeUtc(), [] { return 0.0; });
}

// The order is kept, since the tests compare the whole sequence; reports of other types are
// skipped.
std::vector<SyncPhase> phasesOf(const SyncPlan& plan)
{
    std::vector<SyncPhase> phases;
    for (const SyncReport& report : plan.reports)
        if (report.type == SyncReport::Type::phase)
            phases.push_back(report.phase);
    return phases;
}

// For lists whose order is not part of what a test checks.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// With sides(3) the partner has C and D that are missing here, and this device has B, L0, L1 and
// L2 that are missing there. Every expected list in the table comes from these two differences.
TEST(SyncRunPlan, EachKindOfRunFetchesMergesMirrorsAndDeletesByItsRules)
{
    using P = SyncPhase;
    struct Case {
        const char* name;
        SyncRequest request;
        bool push;
        QStringList fetched;
        QStringList sent;
        bool merges;
        QStringList playlistsCreated;
        int deleted;
        // Whether the partner is asked to run a pass of its own, which takes the place of pushing
        // when it cannot receive files.
        bool reciprocal;
        std::vector<SyncPhase> phases;
    };
    // The two requests differ only in the second field: with true the run just adds, so it neither
    // merges nor deletes.
    const SyncRequest oneWay{SyncRequest::Kind::oneWay, false, std::nullopt, {}};
    const SyncRequest addOnly{SyncRequest::Kind::oneWay, true, std::nullopt, {}};
    const auto profile = [](SyncMode mode) { return SyncRequest{SyncRequest::Kind::profile, false, profileOf(mode), {}}; };
    const QStringList fresh{QStringLiteral("there-C.mp3"), QStringLiteral("there-D.mp3")};
    // What the partner lacks. A two-way run pushes these four, and the runs that mirror delete the
    // same four.
    const QStringList ours{QStringLiteral("here-B.mp3"), QStringLiteral("here-L0.mp3"), QStringLiteral("here-L1.mp3"),
                           QStringLiteral("here-L2.mp3")};
    // Phases follow the kind of run: adding only leaves out the merge and the deletions, and
    // playlists belong to the one-way profiles. Both two-way cases go through `sendToRemote`, even
    // where the partner cannot take a push and nothing is sent.
    const Case cases[] = {
        {"one-way", oneWay, true, fresh, {}, true, {}, 4, false, {P::diff, P::importSongs, P::syncMetadata, P::deleteExtra, P::complete}},
        {"one-way adding only", addOnly, true, fresh, {}, false, {}, 0, false, {P::diff, P::importSongs, P::complete}},
        {"mirror profile", profile(SyncMode::mirror), true, fresh, {}, true, {QStringLiteral("Road")}, 4, false,
         {P::diff, P::importSongs, P::syncMetadata, P::syncPlaylists, P::deleteExtra, P::complete}},
        {"add-only profile", profile(SyncMode::addOnly), true, fresh, {}, false, {QStringLiteral("Road")}, 0, false,
         {P::diff, P::importSongs, P::syncPlaylists, P::complete}},
        {"two-way profile", profile(SyncMode::bidirectionalAdd), true, fresh, ours, true, {}, 0, false,
         {P::diff, P::importSongs, P::sendToRemote, P::syncMetadata, P::complete}},
        {"two-way profile, partner without push", profile(SyncMode::bidirectionalAdd), false, fresh, {}, true, {}, 0, true,
         {P::diff, P::importSongs, P::sendToRemote, P::syncMetadata, P::complete}},
    };
    for (const Case& c : cases) {
        // Built anew for each case because the merge further down changes the local A, which would
        // spoil the next case.
        const Sides both = sides(3);
        const SyncPlan made = plan(c.request, both, {}, c.push);
        EXPECT_EQ(fileNamesOf(made.fetch), c.fetched) << c.name;
        // The order of pushed files is left open, unlike that of the fetched ones above.
        EXPECT_EQ(sorted(fileNamesOf(made.send)), c.sent) << c.name;
        EXPECT_EQ(made.askReciprocalPass, c.reciprocal) << c.name;
        EXPECT_EQ(static_cast<int>(made.deletions.size()), c.deleted) << c.name;
        EXPECT_EQ(phasesOf(made), c.phases) << c.name;
        QStringList created;
        for (const auto& playlist : made.playlists.created)
            created << playlist.name;
        EXPECT_EQ(created, c.playlistsCreated) << c.name;

        // A lends its favourite and plays to the local A only when the run merges, whatever its name there.
        if (c.merges) {
            // Both are dereferenced on the next line, so a plan without them has to stop the test.
            ASSERT_TRUE(made.index && made.remote) << c.name;
            // Performs the merge with what the plan carries, which shows that its identifiers and
            // its index fit together and are not merely filled in.
            const auto merged = SongStateMerge::mergeMatched(*made.remote, made.mergeIdentifiers, *made.index);
            EXPECT_EQ(titlesOf(merged.changed), QStringList{QStringLiteral("A")}) << c.name;
            // The plan was made from this same song object, so the merged state appears on it.
            EXPECT_TRUE(both.local[0]->isFavorite()) << c.name;
            EXPECT_EQ(both.local[0]->playCount(), 7) << c.name;
        } else {
            EXPECT_TRUE(made.mergeIdentifiers.isEmpty()) << c.name;
        }
        // Only a run that came from a profile has one to stamp.
        EXPECT_EQ(made.stampedProfile.has_value(), c.request.kind == SyncRequest::Kind::profile) << c.name;
    }
}

// Pushed songs are on their way but not yet known to have arrived, so they are listed apart until
// then.
TEST(SyncRunPlan, ATwoWayRunKeepsPushedSongsOutOfTheBaselineUntilConfirmed)
{
    const Sides both = sides(1);
    const SyncPlan made = plan({SyncRequest::Kind::profile, false, profileOf(SyncMode::bidirectionalAdd), {}}, both);
    // With sides(1) this device has A, B and L0, and the partner lacks the last two.
    const QSet<QString> pushed{QStringLiteral("here-B.mp3"), QStringLiteral("here-L0.mp3")};
    EXPECT_EQ(made.pendingPush, pushed);
    ASSERT_TRUE(made.stampedProfile && made.stampedProfile->syncBaseline);
    // The stamped baseline must not claim a song as shared while its push is still open. C, which
    // is fetched, is already in it under the partner's file name.
    EXPECT_FALSE(made.stampedProfile->syncBaseline->intersects(pushed));
    EXPECT_TRUE(made.stampedProfile->syncBaseline->contains(QStringLiteral("there-C.mp3")));
    // Songs here plus the songs fetched.
    EXPECT_EQ(made.stampedProfile->lastSyncSongCount, 3 + 2);

    // Without push the partner is asked for its own pass and the baseline takes everything.
    const SyncPlan asked = plan({SyncRequest::Kind::profile, false, profileOf(SyncMode::bidirectionalAdd), {}}, both, {}, false);
    // Nothing is pushed from here, so nothing waits for confirmation and B goes straight into the
    // baseline.
    EXPECT_TRUE(asked.pendingPush.isEmpty());
    EXPECT_TRUE(asked.stampedProfile->syncBaseline->contains(QStringLiteral("here-B.mp3")));
}

// Checks the decision together with the number of deletions: whenever the decision is not
// `allowed`, the list must be empty and not merely marked.
TEST(SyncRunPlan, DeletionsStayBehindTheSafeguard)
{
    using D = DeleteSafeguard::Decision;
    const SyncRequest mirror{SyncRequest::Kind::profile, false, profileOf(SyncMode::mirror), {}};
    const SyncRequest roadMirror{SyncRequest::Kind::profile, false,
                                 profileOf(SyncMode::mirror, SyncSourceScope::playlist(QStringLiteral("Road"))), {}};
    struct Case {
        const char* name;
        SyncRequest request;
        // Added to A and B, so 10 here means 12 local songs.
        int localOnly;
        bool folderMissing;
        bool roadHere; // a local "Road" of A, B and two local-only songs
        D decision;
        int deleted;
    };
    // The share alone does not decide: 4 of 5 songs is more than half too and passes, while 11 of
    // 12 is held back. With the folder missing the same 4 are refused, since their number is not
    // what counts there.
    const Case cases[] = {
        {"a few extra songs", mirror, 3, false, false, D::allowed, 4},
        // 12 local songs, 11 to delete: more than half.
        {"most of the library", mirror, 10, false, false, D::disproportionate, 0},
        {"library folder missing", mirror, 3, true, false, D::libraryFolderMissing, 0},
        // Only the local copy of the playlist counts: B and L0, L1 lack from the partner's Road.
        {"playlist scope", roadMirror, 10, false, true, D::allowed, 3},
        {"playlist scope without a local copy", roadMirror, 10, false, false, D::nothingToDo, 0},
    };
    for (const Case& c : cases) {
        const Sides both = sides(c.localOnly);
        PlaylistList here;
        // Takes A, B, L0 and L1, so a case with a local "Road" needs at least two songs of its
        // own.
        if (c.roadHere)
            here.push_back(std::make_shared<Playlist>(QStringLiteral("Road"),
                                                      SongList{both.local[0], both.local[1], both.local[2], both.local[3]}));
        const SyncPlan made = plan(c.request, both, here, true, c.folderMissing);
        EXPECT_EQ(made.deleteDecision, c.decision) << c.name;
        // In the playlist case L2 to L9 are missing from the partner too, but they are outside the
        // local "Road" and must stay.
        EXPECT_EQ(static_cast<int>(made.deletions.size()), c.deleted) << c.name;
        // A is on both sides in every case, so finding it here would mean that the match across
        // different file names had failed.
        for (const SongPtr& song : made.deletions)
            EXPECT_NE(song->title(), QStringLiteral("A")) << c.name;
    }
    // The partner sent nothing: nothing is deleted, however few.
    const Sides empty{localSongs({QStringLiteral("A")}), libraryOf({})};
    // One song is a small number, so it is the empty library of the partner that stops the
    // deletion here.
    EXPECT_EQ(plan(mirror, empty).deleteDecision, D::remoteEmpty);
}

// A device's own manifest names its songs by the identifiers it keeps, while the songs of the library it
// sends go by their URLs: what the diff picks must still be fetched and merged.
TEST(SyncRunPlan, ADevicesManifestUnderItsOwnIdentifiersStillFetchesAndMerges)
{
    // Here A and B, there A, C and D.
    const Sides both = sides(0);
    // Starts from the partner's own library and then renames each identifier, so the manifest and
    // the library describe the same songs but share no identifier.
    LibraryManifest manifest = ReceivedLibrary::manifest(*both.remote, QStringLiteral("THERE"));
    for (SongManifestEntry& entry : manifest.songs)
        entry.identifier = QStringLiteral("kept-") + entry.identifier;
    const LocalSnapshot local{both.local, 1, 1, QStringLiteral("HERE"), {}, false};
    const SyncRequest mirror{SyncRequest::Kind::profile, false, profileOf(SyncMode::mirror), {}};
    const SyncPlan made = planRun(mirror, local, both.remote, manifest, {QStringLiteral("THERE"), QStringLiteral("Kitchen"), true},
                                  QDateTime::currentDateTimeUtc(), [] { return 0.0; });
    // The picked entries have to be led back to songs of the library, because the files are
    // fetched by those songs' URLs.
    EXPECT_EQ(sorted(fileNamesOf(made.fetch)), (QStringList{QStringLiteral("there-C.mp3"), QStringLiteral("there-D.mp3")}));
    // The identifier is the one A has in the library, not the "kept-" one of the manifest, since
    // the merge looks songs up in the library.
    EXPECT_EQ(made.mergeIdentifiers, QSet<QString>{both.remote->sortedSongs().front().front()->identifier()});
    // Only B is missing there. A would be listed as well if the changed identifiers had kept it
    // from being matched.
    EXPECT_EQ(titlesOf(made.deletions), QStringList{QStringLiteral("B")});
}

TEST(SyncRunPlan, IdenticalLibrariesChangeNothing)
{
    const SongList here = localSongs({QStringLiteral("A"), QStringLiteral("B")});
    // Both sides hold the very same songs, so there is no difference in files, tags or state.
    const Sides same{here, libraryOf(here)};
    const SyncPlan made = plan({SyncRequest::Kind::oneWay, false, std::nullopt, {}}, same);
    EXPECT_TRUE(made.fetch.isEmpty());
    EXPECT_TRUE(made.deletions.empty());
    // A matching song is not enough to be merged: A and B are found on both sides but have nothing
    // to pass on.
    EXPECT_TRUE(made.mergeIdentifiers.isEmpty());
    // A run with nothing to do still reports its stages and ends as complete, so a display
    // following it comes to rest.
    EXPECT_TRUE(made.reports.size() > 2 && made.reports.back() == SyncReport::stage(SyncPhase::complete));
}

// Restoring only adds. A song counts as missing when it is not here at all or is hidden here, and
// the scope decides which songs are looked at.
TEST(SyncRunPlan, ARestoreFetchesOnlyWhatIsReallyMissing)
{
    SongList here = localSongs({QStringLiteral("A"), QStringLiteral("H")});
    // The file is here, but a hidden song does not count as owned, so H is fetched again wherever
    // the scope covers it.
    here[1]->setHidden(true);
    // A and H are a second longer there, so only their fuzzy identity tells they are the same songs.
    const SongList there{song(QStringLiteral("there-A.mp3"), QStringLiteral("A"), "/partner/", 201),
                         song(QStringLiteral("there-H.mp3"), QStringLiteral("H"), "/partner/", 201),
                         song(QStringLiteral("there-C.mp3"), QStringLiteral("C"), "/partner/")};
    const PlaylistList playlists{std::make_shared<Playlist>(QStringLiteral("Road"), SongList{there[2]}),
                                 std::make_shared<Playlist>(QStringLiteral("Gym"), SongList{there[0]}),
                                 std::make_shared<Playlist>(QStringLiteral("liked songs"), SongList{there[0]})};
    struct Case {
        const char* name;
        RestoreOptions options;
        QStringList fetched;
        // The applier is started as soon as any of the user's state is to be restored; a plain
        // fetch of songs does without it.
        bool applier;
        QStringList playlists;
    };
    // "liked songs" is left out of the restored playlists, while "Gym" is restored although its
    // only song is not fetched, because A is already here. With the scope on "Road" just C is
    // looked at, so the hidden H is not fetched.
    const Case cases[] = {
        // A is owned under another name; H only hidden here: fetched again.
        {"nothing of the user's state", {SyncSourceScope::library(), false, false, false},
         {QStringLiteral("there-H.mp3"), QStringLiteral("there-C.mp3")}, false, {}},
        {"favourites without playlists", {SyncSourceScope::library(), false, true, false},
         {QStringLiteral("there-H.mp3"), QStringLiteral("there-C.mp3")}, true, {}},
        {"playlists", {SyncSourceScope::library(), true, false, false},
         {QStringLiteral("there-H.mp3"), QStringLiteral("there-C.mp3")}, true, {QStringLiteral("Road"), QStringLiteral("Gym")}},
        {"one playlist", {SyncSourceScope::playlist(QStringLiteral("Road")), true, false, true}, {QStringLiteral("there-C.mp3")},
         true, {QStringLiteral("Road")}},
    };
    for (const Case& c : cases) {
        // No push and no deletions are in play, so the default arguments of plan() will do.
        const SyncPlan made = plan({SyncRequest::Kind::restore, false, std::nullopt, c.options}, {here, libraryOf(there, playlists)});
        // Compared unsorted: the files are expected in the order of the partner's library, H
        // before C.
        EXPECT_EQ(fileNamesOf(made.fetch), c.fetched) << c.name;
        EXPECT_EQ(made.startApplier, c.applier) << c.name;
        QStringList names;
        for (const PlaylistPtr& playlist : made.restorePlaylists)
            names << playlist->name().value_or(QString());
        EXPECT_EQ(names, c.playlists) << c.name;
        // Each fetched file has its song in the plan, so the two counts must agree.
        EXPECT_EQ(made.restoredSongs.size(), static_cast<std::size_t>(c.fetched.size())) << c.name;
        // B-like extras do not matter to a restore: no case may delete a local song.
        EXPECT_TRUE(made.deletions.empty()) << c.name;
    }
}

} // namespace SyncRunPlanCases
