// Sync records: at most one two-way peer, provenance going with its song, tombstones and baselines kept.
#include "LibraryRowsFixture.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabaseError.h"

using namespace Tolva;

namespace {

using Relationship = SyncRelationshipRecord;

// Exercises SyncRecordStore against the fixture's database: relationships, provenance, exclusions,
// tombstones and counter baselines are written through the store and read back. Raw SQL sets up
// states such as an acknowledged tombstone or an unknown relationship state. Provenance and
// counter baselines name a song and vanish with it, while exclusions and tombstones name a fuzzy
// key and stay. Saving a record again under its own key updates it in place.
class SyncRecordStoreTest : public LibraryRowsTesting::LibraryRowsTest {
protected:
    SyncRecordStore& store() { return database->syncRecords(); }

    static Relationship relationship(const char* id, SyncRelationshipKind kind, Relationship::SourceKind source,
                                     const char* key, const char* created = "2025-01-01 00:00:00.000")
    {
        Relationship made;
        made.id = QLatin1String(id);
        made.kind = kind;
        made.sourceKind = source;
        made.sourceKey = QLatin1String(key);
        made.displayName = QStringLiteral("Kitchen");
        made.createdAt = date(created);
        return made;
    }
};

TEST_F(SyncRecordStoreTest, RelationshipsRoundTripAndAtMostOneTwoWayPeerIsKept)
{
    auto full = relationship("full", SyncRelationshipKind::subscribe, Relationship::SourceKind::peer, "P1");
    full.state = Relationship::State::paused;
    full.mirrorDeletions = true;
    full.optimizeStorage = true;
    full.scopePlaylistIDs = QStringLiteral("a,b");
    full.scopedDeletionDefault = QStringLiteral("keep");
    // Begins with a zero byte, so the length is given and the column has to keep raw bytes rather
    // than text.
    full.syncBaseline = QByteArray("\x00\x01\xff", 3);
    // Milliseconds are set so that a store that dropped them would fail the comparison below.
    full.lastSessionAt = date("2025-03-04 05:06:07.891");
    full.lastSessionSummary = QStringLiteral("2 songs added");
    const auto bare = relationship("bare", SyncRelationshipKind::subscribe, Relationship::SourceKind::folder, "F1",
                                   "2024-01-01 00:00:00.000");
    store().saveRelationship(full);
    store().saveRelationship(bare);
    EXPECT_EQ(store().relationship(QStringLiteral("full")), full);
    EXPECT_EQ(store().relationship(SyncRelationshipKind::subscribe, Relationship::SourceKind::folder, QStringLiteral("F1")), bare);
    // Kind, source kind and key must fit together: the folder is there, but as subscribe.
    EXPECT_FALSE(store().relationship(SyncRelationshipKind::sync, Relationship::SourceKind::folder, QStringLiteral("F1")));
    // Unset values have to be stored as NULL: COALESCE would return an empty string if one had
    // been written instead.
    EXPECT_EQ(*text("SELECT COALESCE(scope_playlist_ids, sync_baseline, last_session_at, 'all null') FROM sync_relationships "
                    "WHERE id = 'bare'"),
              "all null");
    const auto all = store().allRelationships();
    ASSERT_EQ(all.size(), 2u);
    // Saved second yet listed first, so the list does not follow the order of saving.
    EXPECT_EQ(all.front().id, QStringLiteral("bare"));

    // The same source in another kind is a relationship of its own; the same kind again is refused.
    store().saveRelationship(relationship("twoWay", SyncRelationshipKind::sync, Relationship::SourceKind::peer, "P1"));
    // A new id does not help: kind, source kind and key together are unique.
    EXPECT_THROW(store().saveRelationship(relationship("again", SyncRelationshipKind::subscribe, Relationship::SourceKind::peer, "P1")),
                 LibraryDatabaseError);
    // A second two-way peer is refused though the table would take it; the same one may move to another peer.
    try {
        store().saveRelationship(relationship("other", SyncRelationshipKind::sync, Relationship::SourceKind::peer, "P2"));
        // Reached only when the save did not throw.
        ADD_FAILURE() << "saved";
    } catch (const RelationshipStoreError& error) {
        // Caught by hand because EXPECT_THROW checks the type but not the code.
        EXPECT_EQ(error.code(), RelationshipStoreErrorCode::peerSyncAlreadyExists);
    }
    // The id is the one already stored, so this updates that row, and the limit of one two-way
    // peer does not count it against itself.
    store().saveRelationship(relationship("twoWay", SyncRelationshipKind::sync, Relationship::SourceKind::peer, "P3"));
    EXPECT_EQ(store().relationship(QStringLiteral("twoWay"))->sourceKey, QStringLiteral("P3"));

    EXPECT_TRUE(store().deleteRelationship(QStringLiteral("full")));
    EXPECT_FALSE(store().deleteRelationship(QStringLiteral("full")));
    // A state the store does not know, written past it. Reading fails instead of falling back to a
    // default, and one such row fails the whole list.
    execute("UPDATE sync_relationships SET state = 'sleeping' WHERE id = 'bare'");
    EXPECT_THROW(store().allRelationships(), LibraryDatabaseError);
}

TEST_F(SyncRecordStoreTest, ProvenanceIsDeliveredOrphanedAndGoesWithItsSong)
{
    addSongs({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // Throws away the statements addSongs caused, so the check below sees just those of the two
    // empty calls, which must run none.
    takeStatements();
    store().recordProvenance({}, QStringLiteral("S"), date("2025-01-01 00:00:00.000"));
    EXPECT_EQ(store().markOrphaned({}, QStringLiteral("S"), date("2025-01-01 00:00:00.000")), 0);
    EXPECT_TRUE(takeStatements().empty());

    store().recordProvenance({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("S"), date("2025-01-01 00:00:00.000"));
    store().recordProvenance({QStringLiteral("a")}, QStringLiteral("T"), date("2025-01-01 00:00:00.000"));
    // Counts the records changed: a came from S, c has no provenance, so 1. The record of a from T
    // is not touched.
    EXPECT_EQ(store().markOrphaned({QStringLiteral("a"), QStringLiteral("c")}, QStringLiteral("S"), date("2025-02-01 00:00:00.000")), 1);
    const auto ofA = store().provenanceForSong(QStringLiteral("a"));
    ASSERT_EQ(ofA.size(), 2u);
    for (const auto& record : ofA)
        EXPECT_EQ(record.orphanedAt.has_value(), record.sourceKey == u"S");
    // Delivered again: no longer an orphan.
    store().recordProvenance({QStringLiteral("a")}, QStringLiteral("S"), date("2025-03-01 00:00:00.000"));
    const auto ofS = store().provenanceForSource(QStringLiteral("S"));
    // Still two records: delivering a again renewed its record instead of adding a third.
    ASSERT_EQ(ofS.size(), 2u);
    for (const auto& record : ofS)
        EXPECT_FALSE(record.orphanedAt);
    // A list naming a song that is not there saves none of it.
    EXPECT_THROW(store().recordProvenance({QStringLiteral("c"), QStringLiteral("missing")}, QStringLiteral("U"),
                                          date("2025-01-01 00:00:00.000")),
                 LibraryDatabaseError);
    // c does exist, so its record would be here if the list were not saved as a whole or not at
    // all.
    EXPECT_TRUE(store().provenanceForSource(QStringLiteral("U")).empty());

    store().addExclusion({QStringLiteral("S"), QStringLiteral("a|b|c"), QStringLiteral("A"), std::nullopt, date("2025-01-01 00:00:00.000")});
    store().recordDeletion(QStringLiteral("a|b|c"), QStringLiteral("S"), date("2025-01-01 00:00:00.000"));
    store().saveCounterBaselines({{QStringLiteral("S"), QStringLiteral("a"), 3, 1}});
    // Deletes the song in SQL, without a store call, so the cleaning up has to come from the
    // database itself.
    execute("DELETE FROM songs WHERE id = 'a'");
    EXPECT_TRUE(store().provenanceForSong(QStringLiteral("a")).empty());
    EXPECT_FALSE(store().counterBaseline(QStringLiteral("a"), QStringLiteral("S")));
    EXPECT_EQ(store().exclusions(QStringLiteral("S")).size(), 1u);
    EXPECT_EQ(store().pendingDeletions(QStringLiteral("S")).size(), 1u);
}

TEST_F(SyncRecordStoreTest, ExclusionsTombstonesAndBaselinesAreSavedInPlace)
{
    addSongs({QStringLiteral("a")});
    store().addExclusion({QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("Old"), std::nullopt, date("2025-01-01 00:00:00.000")});
    const SyncExclusionRecord renamed{QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("New"), QStringLiteral("Ada"),
                                      date("2025-02-01 00:00:00.000")};
    store().addExclusion(renamed);
    EXPECT_EQ(store().exclusions(QStringLiteral("S")), std::vector<SyncExclusionRecord>{renamed});
    store().removeExclusion(QStringLiteral("k"), QStringLiteral("S"));
    // Removing what is no longer there does nothing and does not throw.
    store().removeExclusion(QStringLiteral("k"), QStringLiteral("S"));
    EXPECT_TRUE(store().exclusions(QStringLiteral("S")).empty());

    store().recordDeletion(QStringLiteral("k1"), QStringLiteral("S"), date("2025-01-01 00:00:00.000"));
    store().recordDeletion(QStringLiteral("k2"), QStringLiteral("S"), date("2025-01-01 00:00:00.000"));
    store().recordDeletion(QStringLiteral("k3"), QStringLiteral("S"), date("2025-01-01 00:00:00.000"));
    // k1 counts as acknowledged and leaves the pending ones: 3 - 1 = 2. Recording it again resets
    // the flag, so below there are 3 once more.
    execute("UPDATE sync_deletions SET acked = 1 WHERE fuzzy_key = 'k1'");
    EXPECT_EQ(store().pendingDeletions(QStringLiteral("S")).size(), 2u);
    store().recordDeletion(QStringLiteral("k1"), QStringLiteral("S"), date("2025-03-01 00:00:00.000"));
    EXPECT_EQ(store().pendingDeletions(QStringLiteral("S")).size(), 3u);
    store().clearDeletions({QStringLiteral("k1"), QStringLiteral("k3")}, QStringLiteral("S"));
    // Another source for k2: clearing goes by key and source together, so the tombstone of S
    // stays.
    store().clearDeletion(QStringLiteral("k2"), QStringLiteral("other"));
    const auto left = store().pendingDeletions(QStringLiteral("S"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front(), (SyncDeletionRecord{QStringLiteral("S"), QStringLiteral("k2"), date("2025-01-01 00:00:00.000"), false}));

    store().saveCounterBaselines({{QStringLiteral("S"), QStringLiteral("a"), 3, 1}});
    // Replaces the counts rather than adding to them: 5 and 2, not 8 and 3.
    store().saveCounterBaselines({{QStringLiteral("S"), QStringLiteral("a"), 5, 2}});
    EXPECT_EQ(store().counterBaseline(QStringLiteral("a"), QStringLiteral("S")),
              (SyncCounterBaselineRecord{QStringLiteral("S"), QStringLiteral("a"), 5, 2}));
    EXPECT_EQ(store().counterBaselines(QStringLiteral("S")).size(), 1u);
}

} // namespace
