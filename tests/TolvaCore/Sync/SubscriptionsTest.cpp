// The subscriptions as the library's delete asks them: which songs came from which source, the sources'
// names, and removals recorded in the key each kind of source plans with.
#include "TolvaCore/Sync/Subscriptions.h"

#include "SubscribeFakes.h"
#include "Support/VirtualTime.h"
#include "SyncRunFakes.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/SongWrites.h"
#include "TolvaKernel/Sync/LibraryManifest.h"
#include "TolvaKernel/Sync/SongFuzzyIdentity.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <gtest/gtest.h>

namespace SubscriptionsCases {

using namespace SyncRunFakes;
using Record = SyncRelationshipRecord;

// Keeps the folder deliveries it is handed.
class KeptFolderRemovals final : public LibrarySubscriptions {
public:
    std::vector<SubscribedDelivery> subscribedDeliveries(const SongList&) override { return {}; }
    QStringList sourceDisplayNames(const std::vector<SubscribedDelivery>&) override { return {}; }
    void recordExclusion(const std::vector<SubscribedDelivery>& deliveries) override { kept = deliveries; }
    std::vector<SubscribedDelivery> kept;
};

class SubscriptionsTest : public testing::Test {
public:
    void SetUp() override
    {
        // As in the program, writes are confined to one queue: every change below and in the tests runs
        // there, or breaks the thread rule.
        database->dbQueue().confineWritesTo(&writes);
        songs = localSongs({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        subscriptions.save(partner());
        writes.sync([this] { seed(); });
    }
    void seed()
    {
        SubscribeFakes::storeSongs(*database, songs);
        Record folder;
        folder.id = QStringLiteral("F");
        folder.sourceKind = Record::SourceKind::folder;
        folder.sourceKey = QStringLiteral("FOLDER");
        folder.displayName = QStringLiteral("Shared Music");
        folder.createdAt = QDateTime::currentDateTimeUtc();
        database->syncRecords().saveRelationship(folder);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        database->syncRecords().recordProvenance({songs[0]->identifier(), songs[1]->identifier()},
                                                 QStringLiteral("THERE"), now);
        database->syncRecords().recordProvenance({songs[1]->identifier()}, QStringLiteral("FOLDER"), now);
    }

    VeskKitCore::SerialQueue writes{QStringLiteral("tolva.test.subscriptionWrites")};
    std::shared_ptr<LibraryDatabase> database{LibraryDatabase::openInMemory()};
    std::shared_ptr<KeptFolderRemovals> folders = std::make_shared<KeptFolderRemovals>();
    Subscriptions subscriptions{[db = std::weak_ptr(database)] { return db.lock(); }, folders,
                                [this](const std::function<void()>& write) { writes.sync(write); }};
    SongList songs;
};

TEST_F(SubscriptionsTest, DeletedSongsAreToldByEverySourceThatDeliveredThemAndKeptAwayFromEach)
{
    const std::vector<SubscribedDelivery> deliveries = subscriptions.subscribedDeliveries(songs);
    ASSERT_EQ(deliveries.size(), 3u); // A from the device; B from the device and the folder; C from none
    EXPECT_EQ(subscriptions.sourceDisplayNames(deliveries),
              (QStringList{QStringLiteral("Kitchen"), QStringLiteral("Shared Music")}));

    subscriptions.recordExclusion(deliveries);
    VeskKitCore::waitForBackgroundWork();
    // The device's runs read the identity key; the folder's removals go to the folders' own record.
    QStringList keys;
    for (const SyncExclusionRecord& exclusion : subscriptions.exclusions(QStringLiteral("THERE")))
        keys << exclusion.fuzzyKey;
    EXPECT_EQ(keys, (QStringList{SongFuzzyIdentity::fromEntry(SongManifestEntry::fromSong(*songs[0])).fuzzyKey(),
                                 SongFuzzyIdentity::fromEntry(SongManifestEntry::fromSong(*songs[1])).fuzzyKey()}));
    ASSERT_EQ(folders->kept.size(), 1u);
    EXPECT_EQ(folders->kept.front().song, songs[1]);
    subscriptions.readmit(subscriptions.exclusions(QStringLiteral("THERE")).front());
    EXPECT_EQ(subscriptions.exclusions(QStringLiteral("THERE")).size(), 1u);
}

TEST_F(SubscriptionsTest, DeliveredSongsLeaveOutEditedOrphanedAndSharedOnes)
{
    const Record device = *subscriptions.relationshipFor(QStringLiteral("THERE"));
    EXPECT_EQ(subscriptions.deliveredSongIDs(device), QStringList{songs[0]->identifier()});
    writes.sync([&] {
        database->fieldVersions().recordFieldVersions(songs[0]->identifier(), {QStringLiteral("title")},
                                                      QDateTime::currentDateTimeUtc(), QStringLiteral("HERE"));
    });
    EXPECT_TRUE(subscriptions.deliveredSongIDs(device).isEmpty());
}

TEST_F(SubscriptionsTest, ANewGrantKeepsTheSubscriptionButTurnsItsOptionsOff)
{
    const Record first = *subscriptions.relationshipFor(QStringLiteral("THERE"));
    subscriptions.setOptions(first.id, true, true);
    const QDateTime ran = QDateTime::currentDateTimeUtc().addDays(-2);
    subscriptions.recordSession(first.id, ran, QStringLiteral("3 songs added"));
    Multipeer::Peer renamed = partner();
    renamed.displayName = QStringLiteral("Kitchen Laptop");
    const Record again = *subscriptions.save(renamed);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.displayName, renamed.displayName);
    EXPECT_FALSE(again.mirrorDeletions || again.preferHigherQuality);
    EXPECT_EQ(again.lastSessionSummary, QStringLiteral("3 songs added"));
    EXPECT_EQ(subscriptions.all().size(), 2u);

    // Songs the device no longer offers are its deliveries no more; the subscription ends, its rows stay.
    subscriptions.markOrphaned({songs[0]->identifier()}, QStringLiteral("THERE"), ran);
    EXPECT_TRUE(subscriptions.deliveredSongIDs(again).isEmpty());
    subscriptions.remove(again);
    EXPECT_FALSE(subscriptions.relationshipFor(QStringLiteral("THERE")));
    EXPECT_EQ(database->syncRecords().provenanceForSource(QStringLiteral("THERE")).size(), 2u);
}

// A save or removal runs off the GUI thread; the screens that follow the standings hear of each on the
// main thread, and not at all once the events have gone.
TEST_F(SubscriptionsTest, SavesAndRemovalsAreToldOnTheMainThreadWhileTheEventsLive)
{
    TestSupport::VirtualTime time;
    auto nearby = std::make_shared<Multipeer::NearbyEvents>();
    Subscriptions told{[db = std::weak_ptr(database)] { return db.lock(); }, folders,
                       [this](const std::function<void()>& write) { writes.sync(write); }, nearby};
    std::vector<bool> onMainThread;
    QObject receiver;
    QObject::connect(nearby.get(), &Multipeer::NearbyEvents::peerStatusChanged, &receiver,
                     [&] { onMainThread.push_back(VeskKitCore::isMainThread()); });

    VeskKitCore::inBackground([&] {
        const std::optional<Record> saved = told.save(partner());
        told.remove(*saved);
    });
    VeskKitCore::waitForBackgroundWork();
    EXPECT_TRUE(onMainThread.empty());
    time.runPending();
    EXPECT_EQ(onMainThread, (std::vector<bool>{true, true}));

    VeskKitCore::inBackground([&] { told.save(partner()); });
    VeskKitCore::waitForBackgroundWork();
    nearby.reset();
    time.runPending();
    EXPECT_EQ(onMainThread.size(), 2u);
}

} // namespace SubscriptionsCases
