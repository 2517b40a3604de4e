// A subscription's detail sheet: its sections, options stored when switched, removed songs readmitted
// from the context menu, the run offered only while the source is near, and the end of the subscription.
#include "Tolva/Sync/SubscriptionDetailViewController.h"

#include "Support/EventLoop.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Sync/Subscriptions.h"
#include "TolvaCore/Sync/SyncPorts.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/SongWrites.h"
#include "TolvaModel/Entities/Song.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace SubscriptionDetailTests {

using namespace Tolva;
using Record = SyncRelationshipRecord;

// Checks a subscription's detail sheet against a real in-memory database and a local library that
// only notes what it is asked to delete. The fixture saves one subscription and records one song
// as delivered by its source, then opens sheets whose background work runs inline. Tests act on a
// sheet and read the outcome from the subscription store, the deletion list or the sheet's
// widgets. Since the sheet also answers through the event loop, outcomes are awaited with a
// condition rather than read straight after the action.
class DeletingLibrary final : public Sync::SyncLocalLibrary {
public:
    Sync::LocalSnapshot snapshot() override
    {
        return Sync::LocalSnapshot{songs, 1, 1, QStringLiteral("HERE"), {}, false};
    }
    void createPlaylist(const QString&, const SongList&) override { }
    void appendToPlaylist(const QString&, const SongList&) override { }
    void deleteSongs(const SongList& list) override { deleted.insert(deleted.end(), list.begin(), list.end()); }
    std::shared_ptr<Sync::RestoreTarget> restoreTarget() override { return nullptr; }

    SongList songs;
    // Grows with every call, so a test that deletes in rounds has to clear it between them.
    SongList deleted;
};

// Members are initialised in order of declaration: the database first, then the subscriptions that
// reach it through a weak pointer. SetUp fills them, and open may be called several times on the
// same state.
class SubscriptionDetailTest : public testing::Test {
public:
    void SetUp() override
    {
        Song::Parameters parameters;
        parameters.title = QStringLiteral("Delivered");
        parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/delivered.mp3"));
        // The song goes both into the local library's list and into the database, and the
        // provenance below names it by the same file name. That shared name ties the
        // subscription's source to a song that can be deleted.
        local->songs.push_back(ArchivableSong::makeDetached(parameters, QStringLiteral("delivered.mp3"), false));
        SongRecord record = SongRecord::fromSong(*local->songs.front());
        record.dateAdded = record.dateImported = QDateTime::currentDateTimeUtc();
        database->writes().saveSongRecords({record});

        Multipeer::Peer peer;
        peer.displayName = QStringLiteral("Kitchen");
        peer.uuid = QStringLiteral("THERE");
        relationship = *subscriptions->save(peer);
        database->syncRecords().recordProvenance({QStringLiteral("delivered.mp3")}, peer.uuid,
                                                 QDateTime::currentDateTimeUtc());
    }

    std::unique_ptr<SubscriptionDetailViewController> open()
    {
        SubscriptionDetailViewController::Parts parts;
        parts.subscriptions = subscriptions;
        parts.local = local;
        // Asks the fixture's flag at each call, so a test can change the source's nearness before
        // opening another sheet.
        parts.isSourceAvailable = [this](const Record&) { return near; };
        // Runs the work at once on the calling thread, which keeps the tests free of worker
        // threads. What the sheet posts back still needs the event loop.
        parts.inBackground = [](std::function<void()> work) { work(); };
        auto sheet = std::make_unique<SubscriptionDetailViewController>(relationship, std::move(parts));
        sheet->show();
        settle();
        return sheet;
    }
    static void settle() { TestSupport::processEventsFor(std::chrono::milliseconds(30)); }
    // The sheet answers through the main queue more than once; a loaded machine needs more than a glance.
    static bool until(const std::function<bool()>& condition) { return TestSupport::processEventsUntil(condition); }
    void exclude(const QString& title)
    {
        // Written straight to the database, past the sheet, so a sheet already open does not learn
        // of it from this call. The lowercased title serves as the key beside the title as shown.
        database->syncRecords().addExclusion(
            {relationship.sourceKey, title.toLower(), title, QStringLiteral("Ada"), QDateTime::currentDateTimeUtc()});
    }

    std::shared_ptr<LibraryDatabase> database{LibraryDatabase::openInMemory()};
    // The weak pointer keeps the subscriptions from prolonging the database's life; the provider
    // yields null once the database is gone.
    std::shared_ptr<Sync::Subscriptions> subscriptions =
        std::make_shared<Sync::Subscriptions>([db = std::weak_ptr(database)] { return db.lock(); }, nullptr);
    std::shared_ptr<DeletingLibrary> local = std::make_shared<DeletingLibrary>();
    Record relationship;
    bool near = true;
};

TEST_F(SubscriptionDetailTest, RemovedSongsShowOnlyWhileThereAreSomeAndComeBackWithReadmit)
{
    auto sheet = open();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Kitchen"));
    EXPECT_FALSE(sheet->removedSongs()->isVisible());
    EXPECT_FALSE(sheet->lastSessionLabel()->isVisible());

    exclude(QStringLiteral("North"));
    exclude(QStringLiteral("South"));
    // The removals were added while the sheet was open. Hiding and showing it again makes it read
    // them, and the list appears with both.
    sheet->hide();
    sheet->show();
    ASSERT_TRUE(until([&] { return sheet->removedSongs()->count() == 2; }));
    ASSERT_TRUE(sheet->removedSongs()->isVisible());

    // Readmitted through the context menu's shortcut: gone from the list and from the source's removals.
    sheet->removedSongs()->setFocus();
    sheet->removedSongs()->setCurrentRow(0);
    // The text of the row is kept instead of expecting a certain title, so the test does not
    // depend on the order in which the removals are listed.
    const QString first = sheet->removedSongs()->item(0)->text();
    EXPECT_EQ(sheet->readmitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    sheet->readmitAction()->trigger();
    ASSERT_TRUE(until([&] { return sheet->removedSongs()->count() == 1; }));
    EXPECT_NE(sheet->removedSongs()->item(0)->text(), first);
    EXPECT_EQ(subscriptions->exclusions(relationship.sourceKey).size(), 1u);
    // Readmits the last one by row, without the menu action. An empty list is hidden, not left
    // standing with no rows.
    sheet->readmit(0);
    EXPECT_TRUE(until([&] { return !sheet->removedSongs()->isVisible(); }));
}

TEST_F(SubscriptionDetailTest, OptionsAreStoredWhenSwitchedAndTheLastRunIsTold)
{
    // Recorded before the sheet opens. The label starts with a time that depends on the clock, so
    // only the separator and the summary at its end are compared.
    subscriptions->recordSession(relationship.id, QDateTime::currentDateTimeUtc().addSecs(-120),
                                 QStringLiteral("3 songs added"));
    auto sheet = open();
    ASSERT_TRUE(sheet->lastSessionLabel()->isVisible());
    EXPECT_TRUE(sheet->lastSessionLabel()->text().endsWith(QStringLiteral(" \u00B7 3 songs added")));
    // A check box takes clicks only on its indicator and text, and the middle of a wide one can
    // lie beyond them. A point near the left edge at half height lands on the indicator.
    QTest::mouseClick(sheet->mirrorDeletionsSwitch(), Qt::LeftButton, {},
                      QPoint(4, sheet->mirrorDeletionsSwitch()->height() / 2));
    EXPECT_TRUE(until([&] { return subscriptions->relationshipWithId(relationship.id)->mirrorDeletions; }));
    EXPECT_FALSE(subscriptions->relationshipWithId(relationship.id)->preferHigherQuality);
    sheet.reset();
    // The fixture's own record dates from before the click, so a checked switch in the new sheet
    // shows that the stored option was read.
    EXPECT_TRUE(open()->mirrorDeletionsSwitch()->isChecked());
}

TEST_F(SubscriptionDetailTest, EndingTheSubscriptionTakesItsSongsOnlyWhenAskedAndClosesTheSheet)
{
    // The first round ends the subscription and must leave the song alone. The second needs a new
    // subscription to the same source; the provenance is not recorded again, yet the one delivered
    // song is still found and deleted.
    for (const bool deleteSongs : {false, true}) {
        SCOPED_TRACE(deleteSongs);
        local->deleted.clear();
        if (deleteSongs)
            relationship = *subscriptions->save(Multipeer::Peer{QStringLiteral("Kitchen"), QStringLiteral("THERE")});
        auto sheet = open();
        sheet->unsubscribe(deleteSongs);
        EXPECT_TRUE(until([&] { return !sheet->isVisible(); }));
        EXPECT_FALSE(subscriptions->relationshipFor(QStringLiteral("THERE")));
        EXPECT_EQ(local->deleted.size(), deleteSongs ? 1u : 0u);
    }
}

TEST_F(SubscriptionDetailTest, SyncNowIsGreyedWhileTheSourceIsAway)
{
    near = false;
    auto away = open();
    // Taken before the flag turns, so that a later refresh of this sheet could not change the text
    // compared. The greying is looked for in the style sheet, not in the enabled state.
    const QString awayStyle = away->syncNowButton()->styleSheet();
    near = true;
    auto here = open();
    EXPECT_NE(here->syncNowButton()->styleSheet(), awayStyle);
}

} // namespace SubscriptionDetailTests
