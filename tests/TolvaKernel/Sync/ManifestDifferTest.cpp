// Comparing manifests sorts each song by the first rule that fits and skips what the baseline already knew.
#include "TolvaKernel/Sync/ManifestDiffer.h"
#include "ManifestEntryIdentifiers.h"

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Runs ManifestDiffer over small hand-made manifests and pins how it sorts their songs. songEntry
// makes an entry from an identifier, an equivalence hash and a content hash; differManifest wraps
// a list of entries with the library hash worked out from it. The one-way diff turns the local
// library into the remote one, while the two-way diff also takes a baseline of known identifiers.
// Lists are compared in order, not just by their members.
SongManifestEntry songEntry(const char* identifier, const char* equivalence, const char* content = "c")
{
    SongManifestEntry made;
    made.identifier = QLatin1String(identifier);
    made.equivalenceHash = QLatin1String(equivalence);
    made.contentHash = QLatin1String(content);
    return made;
}

LibraryManifest differManifest(QList<SongManifestEntry> songs)
{
    // Hashed before the list is moved into the manifest, while it still holds its songs.
    const QString hash = LibraryManifest::computeLibraryHash(songs);
    return LibraryManifest(QStringLiteral("peer"), songs.size(), 0, 0, hash, std::move(songs));
}

using SyncTesting::identifiers;

TEST(ManifestDifferTest, OneWayDiffSortsRemoteSongsByTheFirstRuleThatFits)
{
    // L1 and L2 share the hash eq with three remote songs, so a song could fit several rules and
    // the order of the rules decides.
    const auto local = differManifest({songEntry("same", "e1"), songEntry("edited", "e2", "old"), songEntry("L1", "eq"), songEntry("L2", "eq"),
                                 songEntry("gone", "e9")});
    const auto remote = differManifest({songEntry("same", "e1"), songEntry("edited", "eq", "new"), songEntry("R1", "eq"),
                                  songEntry("R2", "eq"), songEntry("fresh", "e5")});
    const auto result = ManifestDiffer::diff(local, remote);
    EXPECT_EQ(identifiers(result.songsToAdd), QStringList{QStringLiteral("fresh")});
    // Matched by identifier, so never an equivalent match even though its content changed.
    EXPECT_EQ(identifiers(result.songsToUpdate), QStringList{QStringLiteral("edited")});
    // R1 and R2 both pair with L1, the first local song with their hash. L2 is therefore never
    // paired and ends up among the removals.
    ASSERT_EQ(result.equivalentMatches.size(), 2);
    for (const auto& match : result.equivalentMatches)
        EXPECT_EQ(match.localIdentifier, QStringLiteral("L1"));
    EXPECT_EQ(result.equivalentMatches[1].remoteSong.identifier, QStringLiteral("R2"));
    EXPECT_EQ(result.songsToRemove, (QStringList{QStringLiteral("L2"), QStringLiteral("gone")}));
    // 1 added + 1 updated + 2 removed = 4: the two equivalent matches are not counted as changes.
    EXPECT_EQ(result.totalChanges(), 4);
    EXPECT_EQ(result.summary(), QStringLiteral("1 to add, 1 to update, 2 to remove, 2 equivalent matches"));
}

TEST(ManifestDifferTest, EqualLibraryHashesShortCutTheOneWayDiffOnly)
{
    auto local = differManifest({songEntry("a", "e1")});
    auto remote = differManifest({songEntry("b", "e2")});
    // Forces equal hashes on libraries that differ, so an empty result can only come from
    // comparing the hashes, not the songs.
    remote.libraryHash = local.libraryHash;
    const auto result = ManifestDiffer::diff(local, remote);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_FALSE(result.hasChanges());
    EXPECT_EQ(result.summary(), QStringLiteral("Libraries are identical"));
    EXPECT_TRUE(ManifestDiffer::librariesMatch(local, remote));
    EXPECT_TRUE(ManifestDiffer::songsMissingLocally(local, remote).isEmpty());
    // The two-way diff compares the songs despite the equal hashes, so a and b both turn up.
    EXPECT_EQ(ManifestDiffer::bidirectionalDiff(local, remote, std::nullopt).summary(),
              QStringLiteral("1 new locally, 1 new remotely"));
    // An empty remote library lists every local song for removal, an identifier as often as it occurs.
    const auto doubled = differManifest({songEntry("x", "e1"), songEntry("x", "e2")});
    EXPECT_EQ(ManifestDiffer::diff(doubled, differManifest({})).songsToRemove, (QStringList{QStringLiteral("x"), QStringLiteral("x")}));
}

TEST(ManifestDifferTest, BidirectionalDiffSkipsWhatTheBaselineKnew)
{
    const auto local = differManifest({songEntry("both", "e1"), songEntry("localOnly", "e2"), songEntry("known", "e3"),
                                 songEntry("equivalent", "e4")});
    const auto remote = differManifest({songEntry("both", "e1"), songEntry("remoteOnly", "e5"), songEntry("knownRemote", "e6"),
                                  songEntry("other", "e4")});
    // known is missing remotely and knownRemote locally, yet neither counts as new since the
    // baseline lists them. equivalent and other differ in identifier but share e4, so they are not
    // new either.
    const QSet<QString> baseline{QStringLiteral("known"), QStringLiteral("knownRemote")};
    const auto result = ManifestDiffer::bidirectionalDiff(local, remote, baseline);
    EXPECT_EQ(identifiers(result.newOnLocal), QStringList{QStringLiteral("localOnly")});
    EXPECT_EQ(identifiers(result.newOnRemote), QStringList{QStringLiteral("remoteOnly")});
    // Four local plus four remote identifiers, less the shared one: 4 + 4 - 1 = 7. Songs paired by
    // hash still count under both identifiers.
    EXPECT_EQ(result.updatedBaseline.size(), 7);
    EXPECT_EQ(result.summary(), QStringLiteral("1 new locally, 1 new remotely"));
    // No baseline is asked here, so knownRemote is listed too.
    EXPECT_EQ(identifiers(ManifestDiffer::songsMissingLocally(local, remote)),
              (QStringList{QStringLiteral("remoteOnly"), QStringLiteral("knownRemote")}));

    const auto same = ManifestDiffer::bidirectionalDiff(local, local, std::nullopt);
    EXPECT_FALSE(same.hasChanges());
    EXPECT_EQ(same.summary(), QStringLiteral("Libraries in sync"));
    EXPECT_EQ(same.updatedBaseline.size(), 4);
    const auto onlyRemote = ManifestDiffer::bidirectionalDiff(differManifest({}), differManifest({songEntry("a", "1"), songEntry("b", "2")}), {});
    EXPECT_EQ(onlyRemote.summary(), QStringLiteral("2 new remotely"));
}

TEST(ManifestDifferTest, EstimatesTransfers)
{
    const QList<SongManifestEntry> three = {songEntry("a", "1"), songEntry("b", "2"), songEntry("c", "3")};
    // 8.5 × 1,048,576 = 8,912,896 bytes a song: the size is counted in binary megabytes.
    EXPECT_EQ(ManifestDiffer::estimatedTransferBytes(three, 8.5), qint64(8'912'896) * 3);
    // 3 songs × 8.0 ÷ 4.0 = 6.0.
    EXPECT_DOUBLE_EQ(ManifestDiffer::estimatedTransferTime(three, 8.0, 4.0), 6.0);
}

} // namespace
