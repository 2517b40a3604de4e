// What the nearby layer tells through its events: which signal, how often, and about whom.
#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"

#include "ManagedDevice.h"

#include "Support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Tolva::Multipeer;
using NearbyTest::ManagedDevice;
using TestSupport::processEventsUntil;

namespace {

// Everything one receiver was told.
struct Told {
    // Counts signals rather than values, so a change of phase with a new detail adds two.
    int debugInfo = 0;
    int browsedLost = 0;
    int started = 0;
    int progressed = 0;
    int stopped = 0;
    // Kept in the order told, with the fingerprint, so a test can check both how often a request
    // was resolved and whom it concerned.
    std::vector<std::pair<QString, PairRequestOutcome>> resolved;
    // Once a fraction falls outside 0 to 1 this stays false, whatever follows. It also stays true
    // when no progress is told at all.
    bool fractionsInRange = true;
};

// A receiver of its own, so its connections end with it.
struct Receiver : QObject {
    // Passing this as the context ties every connection to the receiver's lifetime. Only what is
    // told after construction is counted, so the moment a test creates the receiver decides what
    // it sees.
    explicit Receiver(NearbyEvents& events)
    {
        connect(&events, &NearbyEvents::syncDebugInfoChanged, this, [this] { ++told.debugInfo; });
        connect(&events, &NearbyEvents::browsedPeerLost, this, [this] { ++told.browsedLost; });
        connect(&events, &NearbyEvents::receivingFilesStarted, this, [this] { ++told.started; });
        connect(&events, &NearbyEvents::receivingFilesProgressed, this, [this](double fraction) {
            ++told.progressed;
            told.fractionsInRange = told.fractionsInRange && fraction >= 0 && fraction <= 1;
        });
        connect(&events, &NearbyEvents::receivingFilesStopped, this, [this] { ++told.stopped; });
        connect(&events, &NearbyEvents::pairRequestResolved, this,
                [this](const QString& fingerprint, PairRequestOutcome outcome) { told.resolved.emplace_back(fingerprint, outcome); });
    }
    Told told;
};

// Two devices, the study reaching the kitchen by address: the kitchen knows the study only while it is
// connected, so the study's leaving takes it off the kitchen's list.
struct Devices {
    // Both devices are members and so complete before this body runs, which is why the kitchen's
    // port can be used. EXPECT is needed because ASSERT returns from the function, which a
    // constructor does not allow.
    Devices()
    {
        study.manager->addPeer({QStringLiteral("127.0.0.1"), kitchen.port});
        // Each side learns of the other in its own time, so both lists are waited for; a test may
        // then act from either device at once.
        EXPECT_TRUE(processEventsUntil([&] { return kitchen.peer(study) && study.peer(kitchen); }, NearbyTest::slowMachineTimeout));
    }
    // Valid only while the study is connected, as the optional is dereferenced unchecked. The peer
    // is returned by value, so a caller's copy outlasts the connection.
    Peer studyPeer() const { return *kitchen.peer(study); }
    // The two devices record the pairing separately. Waiting for just one list could let the next
    // step reach a device that does not yet count the other as paired. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void pair()
    {
        kitchen.manager->pair(studyPeer());
        ASSERT_TRUE(processEventsUntil([&] { return study.list->status(kitchen.identity.fingerprint) == Status::paired
                                                    && kitchen.list->status(study.identity.fingerprint) == Status::paired; },
                                       NearbyTest::slowMachineTimeout));
    }

    ManagedDevice kitchen{QStringLiteral("Kitchen")};
    ManagedDevice study{QStringLiteral("Study")};
};

// One row of the table. For each row the loop makes new devices, runs before, attaches the
// receiver, runs act, waits for until if there is one, lets events run a little longer and then
// calls expect.
struct Case {
    const char* label;
    // Done before the receiver listens.
    std::function<void(Devices&)> before;
    std::function<void(Devices&)> act;
    // What the receiver waits for; none: told at once.
    std::function<bool(const Told&)> until;
    // Gets the devices too, so that a row can compare what was told with the study's fingerprint
    // or with what the kitchen's importer received.
    std::function<void(const Told&, const Devices&)> expect;
};

TEST(NearbyEventsTest, EachChangeIsToldOnceWithWhatItConcerns)
{
    // Declared ahead of all devices, so the temporary home outlives every one of them.
    TestSupport::TemporaryHome home;
    // Takes the expected number of debug signals and holds the browsing and file counts at zero.
    // Pairing outcomes are left for the row to check.
    const auto nothingElse = [](const Told& told, int debugInfo) {
        EXPECT_EQ(told.debugInfo, debugInfo);
        EXPECT_EQ(told.browsedLost, 0);
        EXPECT_EQ(told.started, 0);
        EXPECT_EQ(told.stopped, 0);
    };
    // Builds the check for a pairing row. The outcome is captured by value because the returned
    // function is called long after this one has ended. The pairing is watched from the kitchen,
    // so the fingerprint told must be the study's.
    const auto resolvedAs = [](PairRequestOutcome outcome) {
        return [outcome](const Told& told, const Devices& devices) {
            ASSERT_EQ(told.resolved.size(), 1u);
            EXPECT_EQ(told.resolved[0].first, devices.study.identity.fingerprint);
            EXPECT_EQ(told.resolved[0].second, outcome);
        };
    };
    const Case cases[] = {
        {"a phase and its detail, one each", {},
         [](Devices& d) { d.kitchen.manager->updateSyncPhase(QStringLiteral("importing"), QStringLiteral("3 of 9")); }, {},
         [&](const Told& told, const Devices&) {
             // One signal for the phase "importing" and one for the detail "3 of 9" make 2.
             nothingElse(told, 2);
             EXPECT_TRUE(told.resolved.empty());
         }},
        {"the last sync status", {}, [](Devices& d) { d.kitchen.manager->updateLastSyncStatus(QStringLiteral("Already in sync")); }, {},
         [&](const Told& told, const Devices&) { nothingElse(told, 1); }},
        {"a pairing the other user accepts", {}, [](Devices& d) { d.kitchen.manager->pair(d.studyPeer()); },
         [](const Told& told) { return !told.resolved.empty(); }, resolvedAs(PairRequestOutcome::accepted)},
        {"a pairing the other user declines", [](Devices& d) { d.study.user->accepts = false; },
         [](Devices& d) { d.kitchen.manager->pair(d.studyPeer()); }, [](const Told& told) { return !told.resolved.empty(); },
         resolvedAs(PairRequestOutcome::declined)},
        {"a pairing this user puts away before it goes", [](Devices& d) { d.kitchen.user->accepts = false; },
         [](Devices& d) { d.kitchen.manager->pair(d.studyPeer()); }, {}, resolvedAs(PairRequestOutcome::cancelled)},
        {"the browsed device goes",
         [](Devices& d) {
             // Pairing here, before the receiver exists, keeps its own signals out of the counts.
             d.pair();
             // Told again, with none, when the device goes: the flag outlives this step.
             const auto opened = std::make_shared<bool>(false);
             d.kitchen.manager->browseLibrary(d.studyPeer(), [opened](std::optional<QByteArray> payload, MultipeerWorker::Refusal) {
                 *opened = payload.has_value();
             });
             // The study may only leave once its library has arrived; otherwise the row would test
             // a request cut short instead of an open browse.
             ASSERT_TRUE(processEventsUntil([&] { return *opened; }, NearbyTest::slowMachineTimeout));
         },
         [](Devices& d) { d.study.manager->stopDiscovery(); }, [](const Told& told) { return told.browsedLost > 0; },
         [&](const Told& told, const Devices&) {
             // The wait ends at the first signal, and the extra time the loop allows afterwards
             // would reveal a second one.
             EXPECT_EQ(told.browsedLost, 1);
             EXPECT_EQ(told.started, 0);
         }},
        {"files asked of a device arrive",
         [](Devices& d) { d.pair(); },
         [](Devices& d) {
             // Three files of 65536 bytes each, filled with b, c and d in turn. Three starts,
             // three arrivals and one end give the minimum of 7 debug signals checked below.
             QList<QUrl> files;
             for (int i = 1; i <= 3; ++i)
                 files << d.study.song(QStringLiteral("Album/%1.mp3").arg(i), QByteArray(64 * 1024, char('a' + i)));
             d.kitchen.manager->requestFiles(files, d.studyPeer());
         },
         [](const Told& told) { return told.stopped > 0; },
         [](const Told& told, const Devices& devices) {
             EXPECT_EQ(told.started, 1);
             EXPECT_EQ(told.stopped, 1);
             EXPECT_TRUE(told.fractionsInRange);
             EXPECT_EQ(devices.kitchen.importer->streamed.size(), 3);
             // Each file's start, each arrival and the end.
             EXPECT_GE(told.debugInfo, 7);
             EXPECT_EQ(told.browsedLost, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // New devices for every row, because rows change how a user answers and leave pairings
        // behind.
        Devices devices;
        if (c.before)
            c.before(devices);
        // Created after the preparation, so only what act sets off is counted, and declared after
        // the devices, so it is destroyed before the events it listens to.
        Receiver receiver(devices.kitchen.manager->events());
        c.act(devices);
        if (c.until) {
            // A timeout here ends the whole test, so the rows after this one do not run.
            ASSERT_TRUE(processEventsUntil([&] { return c.until(receiver.told); }, NearbyTest::slowMachineTimeout));
        }
        // Nothing more comes of it later.
        TestSupport::processEventsFor(std::chrono::milliseconds(200));
        c.expect(receiver.told, devices);
    }
}

TEST(NearbyEventsTest, AReceiverGoneFirstIsNeverCalled)
{
    TestSupport::TemporaryHome home;
    ManagedDevice kitchen{QStringLiteral("Kitchen")};
    int calls = 0;
    auto receiver = std::make_unique<QObject>();
    QObject::connect(&kitchen.manager->events(), &NearbyEvents::syncDebugInfoChanged, receiver.get(), [&] { ++calls; });
    kitchen.manager->updateLastSyncStatus(QStringLiteral("Syncing"));
    EXPECT_EQ(calls, 1);
    // Destroying the context object removes the connection, although the lambda itself refers only
    // to the counter.
    receiver.reset();
    // Both calls set values not used before in this test, so the count cannot be staying at 1
    // merely because nothing changed.
    kitchen.manager->updateSyncPhase(QStringLiteral("complete"), std::nullopt);
    kitchen.manager->updateLastSyncStatus(QStringLiteral("Sync complete"));
    EXPECT_EQ(calls, 1);
}

// The services hand the manager the events they made, so that screens built before it can follow it.
TEST(NearbyEventsTest, AManagerGivenEventsTellsThroughThem)
{
    TestSupport::TemporaryHome home;
    ManagedDevice kitchen{QStringLiteral("Kitchen")};
    // The test keeps a share of the events, so the pointer compared below stays valid after parts
    // has been moved into the manager.
    auto given = std::make_shared<NearbyEvents>();
    MultipeerManager::Parts parts;
    parts.identity = kitchen.identity;
    parts.options.useDiscovery = false;
    parts.options.port = 0;
    parts.idList = kitchen.list;
    parts.prompts = kitchen.user;
    parts.events = given;
    const auto manager = MultipeerManager::make(std::move(parts));
    // Compares addresses: the manager must use this very object, since receivers may already be
    // connected to it.
    EXPECT_EQ(&manager->events(), given.get());
    int told = 0;
    // Declared after the counter, so the connection is gone before the counter it refers to.
    QObject context;
    QObject::connect(given.get(), &NearbyEvents::syncDebugInfoChanged, &context, [&] { ++told; });
    manager->updateLastSyncStatus(QStringLiteral("Syncing"));
    EXPECT_EQ(told, 1);
}

} // namespace
