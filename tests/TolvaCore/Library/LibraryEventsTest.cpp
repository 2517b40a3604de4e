// The library's events: what one turn of changes from any thread tells, how often, with which payload;
// failed writes; receivers and libraries that go before the delivery.
#include "../LibraryTestFixture.h"

#include "Support/VirtualTime.h"

#include "TolvaCore/Library/Changes/LibraryEventPoster.h"
#include "TolvaCore/Library/Entities/DatabaseSong.h"
#include "TolvaCore/Library/LibraryInternals.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace Tolva;
using namespace LibraryTesting;
using Kind = LibraryChangePayload::ChangeKind;

namespace {

// Records what the library's events tell and compares it with what a turn of changes should have
// told. follow connects a receiver to the four signals and files each delivery in a Told. Changes
// are noted from the main or the database thread, nothing may arrive while they are being made,
// and settle() or runPending() then lets the deliveries run. News of one turn is merged by kind,
// while write failures are told one by one. The later tests end the receiver, the poster or the
// scheduler between the noting and the delivery.
struct Told {
    std::vector<LibraryChangePayload> changed;
    std::vector<bool> updateStarted;
    std::vector<bool> playlistsChanged;
    QStringList writeFailed;
    // Takes part in the comparison, so a single delivery off the main thread makes a Told differ
    // from an expected one, where this stays 0.
    int offMainThread = 0;

    bool operator==(const Told&) const = default;
};

void follow(const LibraryEvents& events, QObject& receiver, Told& told)
{
    // The negated bool adds 1 for a call off the main thread and 0 otherwise. The lambda keeps a
    // reference to told, which therefore has to outlive the connections made here.
    const auto onMain = [&told] { told.offMainThread += !VeskKitCore::isMainThread(); };
    // The receiver is the context object of each connection, so Qt ends them when it is destroyed;
    // the test with the gone receiver rests on this.
    QObject::connect(&events, &LibraryEvents::changed, &receiver, [&told, onMain](const LibraryChangePayload& payload) {
        onMain();
        told.changed.push_back(payload);
    });
    QObject::connect(&events, &LibraryEvents::updateStarted, &receiver, [&told, onMain](bool userRequested) {
        onMain();
        told.updateStarted.push_back(userRequested);
    });
    QObject::connect(&events, &LibraryEvents::playlistsChanged, &receiver, [&told, onMain](bool fromSmartPlaylists) {
        onMain();
        told.playlistsChanged.push_back(fromSmartPlaylists);
    });
    QObject::connect(&events, &LibraryEvents::writeFailed, &receiver, [&told, onMain](const QString& message) {
        onMain();
        told.writeFailed << message;
    });
}

QSet<QString> ids(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    for (const char* name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

class LibraryEventsTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        follow(library->events(), receiver, told);
    }

    // A change stored on the library's database queue, as writes are.
    void onDatabaseThread(const std::function<void()>& write) { onDatabaseQueue(write); }

    // Declared before the receiver and so destroyed after it: the connections end while told is
    // still there to be written to.
    Told told;
    QObject receiver;
};

TEST_F(LibraryEventsTest, EachTurnTellsEachKindOnceWithTheChangesMerged)
{
    // Returns the change as a function to be run later on the thread the case names. Kind and
    // songs are captured by value because the parameters are gone by then.
    const auto note = [this](Kind kind, QSet<QString> songs) {
        return [this, kind, songs] { library->changes().noteChange(kind, songs); };
    };
    // Each case lists turns, each turn its writes, and each write is paired with true for the
    // database thread or false for the main thread. The three vectors after them hold everything
    // the case may tell, in order, so an empty one means that signal must stay silent.
    const struct {
        const char* name;
        // The writes of each turn, each run on the database thread or the main thread.
        std::vector<std::vector<std::pair<bool, std::function<void()>>>> turns;
        // Changes of the same kind within a turn unite their songs, a with b and c giving all
        // three; an addition and a removal in one turn become a full refresh. Changes in separate
        // turns stay separate payloads.
        std::vector<LibraryChangePayload> changed;
        // A turn that gives false and then true is told once, as true.
        std::vector<bool> updateStarted;
        std::vector<bool> playlistsChanged;
    } cases[] = {
        {"two edits on the database thread",
         {{{true, note(Kind::metadataUpdated, ids({"a"}))}, {true, note(Kind::metadataUpdated, ids({"b"}))}}},
         {LibraryChangePayload(Kind::metadataUpdated, ids({"a", "b"}))},
         {},
         {}},
        {"songs added on both threads",
         {{{false, note(Kind::songsAdded, ids({"a"}))}, {true, note(Kind::songsAdded, ids({"b", "c"}))}}},
         {LibraryChangePayload(Kind::songsAdded, ids({"a", "b", "c"}))},
         {},
         {}},
        {"songs added and removed",
         {{{true, note(Kind::songsAdded, ids({"a"}))}, {true, note(Kind::songsRemoved, ids({"b"}))}}},
         {LibraryChangePayload::fullRefresh()},
         {},
         {}},
        {"a full refresh, then an edit",
         {{{false, note(Kind::fullRefresh, {})}, {true, note(Kind::metadataUpdated, ids({"a"}))}}},
         {LibraryChangePayload::fullRefresh()},
         {},
         {}},
        {"edits in two turns",
         {{{true, note(Kind::metadataUpdated, ids({"a"}))}}, {{true, note(Kind::songsRemoved, ids({"b"}))}}},
         {LibraryChangePayload(Kind::metadataUpdated, ids({"a"})),
          LibraryChangePayload(Kind::songsRemoved, ids({"b"}))},
         {},
         {}},
        {"an update started twice, the second asked for",
         {{{true, [this] { Tolva::libraryContext(*library).events().updateStarted(false); }},
           {false, [this] { Tolva::libraryContext(*library).events().updateStarted(true); }}}},
         {},
         {true},
         {}},
        {"the playlists and the smart lists changed",
         {{{false, [this] { library->listManager()->notifyPlaylistsUpdated(false); }},
           {true, [this] { library->listManager()->notifyPlaylistsUpdated(true); }}}},
         {},
         {},
         {true}},
    };
    for (const auto& c : cases) {
        // All cases share one receiver, so what the previous case told has to go first.
        told = {};
        Told expected;
        for (const auto& turn : c.turns) {
            // Taken anew for each turn, since a second turn starts with the news of the first
            // already recorded.
            const Told before = told;
            for (const auto& [databaseThread, write] : turn) {
                if (databaseThread)
                    onDatabaseThread(write);
                else
                    write();
            }
            // Even a write made on the main thread must not call the receivers directly; the news
            // waits until settle().
            EXPECT_EQ(told, before) << c.name << ": told within the turn of the writes";
            settle();
        }
        expected.changed = c.changed;
        expected.updateStarted = c.updateStarted;
        expected.playlistsChanged = c.playlistsChanged;
        EXPECT_EQ(told, expected) << c.name;
    }
}

// A change the disk refused is told once, with the song it was about, and each refusal on its own.
TEST_F(LibraryEventsTest, AFailedWriteIsToldOnceWithWhatFailed)
{
    saveRows({songRow(QStringLiteral("w"), QStringLiteral("Wave")), songRow(QStringLiteral("v"), QStringLiteral("Vale"))});
    // The rows went straight into the database, so the cached songs have to be made stale before
    // the lookups below.
    bumpVersion();
    const auto wave = std::dynamic_pointer_cast<DatabaseSong>(library->lookups().songForId(QStringLiteral("w")));
    const auto vale = std::dynamic_pointer_cast<DatabaseSong>(library->lookups().songForId(QStringLiteral("v")));
    ASSERT_TRUE(wave && vale);
    // Both triggers are needed so that the like is refused whether it inserts the song's first
    // user_metadata row or updates an existing one. The text given to RAISE is what the message is
    // searched for below.
    execute("CREATE TRIGGER fail_user_insert BEFORE INSERT ON user_metadata BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
            "CREATE TRIGGER fail_user_update BEFORE UPDATE ON user_metadata BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    // Drops anything told while the songs were being prepared.
    told = {};
    wave->setFavorite(true);
    settle();
    ASSERT_EQ(told.writeFailed.size(), 1);
    EXPECT_TRUE(told.writeFailed.front().contains(QStringLiteral("Wave")));
    EXPECT_TRUE(told.writeFailed.front().contains(QStringLiteral("disk full")));
    EXPECT_EQ(told.offMainThread, 0);

    told = {};
    // Wave is asked for the same value as before and still counts as a new write, so two refusals
    // are expected, one for each song.
    wave->setFavorite(true);
    vale->setFavorite(true);
    settle();
    EXPECT_EQ(told.writeFailed.size(), 2) << "failures are never merged";
}

TEST_F(LibraryEventsTest, AReceiverGoneBeforeTheDeliveryIsNeverCalled)
{
    Told gone;
    auto goneReceiver = std::make_unique<QObject>();
    follow(library->events(), *goneReceiver, gone);
    onDatabaseThread([this] { library->changes().noteChange(Kind::songsAdded, ids({"a"})); });
    Tolva::libraryContext(*library).events().writeFailed(QStringLiteral("lost"));
    // The receiver goes after the changes were noted and before settle() delivers them. Its
    // record, gone, lives on, so a stray call would show there.
    goneReceiver.reset();
    settle();
    EXPECT_EQ(gone, Told{});
    EXPECT_EQ(told.changed.size(), 1u) << "the receiver that stayed is told";
}

// The events go with the library: what waited for delivery then is never told.
TEST(LibraryEventPosterTest, WhatWaitsWhenTheEventsGoIsNeverTold)
{
    TestSupport::VirtualTime time;
    auto poster = std::make_unique<LibraryEventPoster>();
    Told told;
    QObject receiver;
    follow(poster->events(), receiver, told);
    // The join makes sure that all four pieces of news are waiting, and that the thread is done
    // with the poster, before the poster is destroyed.
    std::thread([&] {
        poster->changed(LibraryChangePayload(Kind::songsAdded, ids({"a"})));
        poster->writeFailed(QStringLiteral("lost"));
        poster->updateStarted(true);
        poster->playlistsChanged(true);
    }).join();
    // The receiver and the scheduler both stay, so it is the end of the poster alone that has to
    // silence the news.
    poster.reset();
    time.runPending();
    EXPECT_EQ(told, Told{});
}

// A delivery posted to a main scheduler since replaced never runs; the changes after it are still told
// rather than wait behind it.
TEST(LibraryEventPosterTest, AChangeLostWithItsSchedulerDoesNotHoldBackTheNextOnes)
{
    auto time = std::make_unique<TestSupport::VirtualTime>();
    const LibraryEventPoster poster;
    Told told;
    QObject receiver;
    follow(poster.events(), receiver, told);
    poster.changed(LibraryChangePayload(Kind::songsAdded, ids({"lost"})));
    poster.playlistsChanged(true);
    // The old scheduler is destroyed before the new one is made. The assignment alone would
    // construct the second while the first still existed and destroy the first afterwards.
    time.reset();
    time = std::make_unique<TestSupport::VirtualTime>();
    // The same two kinds as the lost news: a poster that still counted on the old delivery would
    // merge these into it and post nothing new.
    poster.changed(LibraryChangePayload(Kind::songsAdded, ids({"kept"})));
    poster.playlistsChanged(false);
    time->runPending();
    // What was lost is not carried over either: the payload names kept alone, and the playlist
    // flag is false although the lost one was true.
    EXPECT_EQ(told.changed, std::vector<LibraryChangePayload>{LibraryChangePayload(Kind::songsAdded, ids({"kept"}))});
    EXPECT_EQ(told.playlistsChanged, std::vector<bool>{false});
}

} // namespace
