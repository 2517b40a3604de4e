// Notifications reach observers of their name and sender; a removed observer is never called, even mid-post.
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Notifications/NotificationCenter.h"

#include "Support/EventLoop.h"
#include "Support/VirtualTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using VeskKitCore::Notification;
using VeskKitCore::NotificationCenter;

TEST(NotificationCenter, PostsSynchronouslyToObserversOfTheNameAndSender)
{
    NotificationCenter center;
    int sender = 0;
    int other = 0;
    QStringList seen;
    // A null sender matches posts from anyone. The observer below is the reverse case: an empty
    // name matches every name, but only from `sender`.
    auto byName = center.addObserver(QStringLiteral("A"), nullptr, [&](const Notification& n) { seen << "name:" + n.name; });
    auto bySender = center.addObserver(QString(), &sender, [&](const Notification& n) { seen << "sender:" + n.name; });
    // "A" from `other` fits only the first observer, "B" from `sender` only the second, and "C"
    // from `other` neither. The list is read right after, with no event loop turn, so post must
    // have called the handlers before returning.
    center.post(QStringLiteral("A"), &other);
    center.post(QStringLiteral("B"), &sender, {{QStringLiteral("k"), 1}});
    center.post(QStringLiteral("C"), &other);
    EXPECT_EQ(seen, (QStringList{"name:A", "sender:B"}));
}

TEST(NotificationCenter, DroppingTheObservationEndsIt)
{
    NotificationCenter center;
    int calls = 0;
    auto observation = center.addObserver(QStringLiteral("A"), nullptr, [&](const Notification&) { ++calls; });
    center.post(QStringLiteral("A"));
    // The observation's lifetime is the subscription: the first post counts, the one after this
    // reset does not.
    observation.reset();
    center.post(QStringLiteral("A"));
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObservingANameIsToldWhileTheObservationLasts)
{
    NotificationCenter center;
    auto everything = center.addObserver(QString(), nullptr, [](const Notification&) {});
    EXPECT_FALSE(center.observes(QStringLiteral("A"))); // observing every name answers no request
    auto observation = center.addObserver(QStringLiteral("A"), nullptr, [](const Notification&) {});
    EXPECT_TRUE(center.observes(QStringLiteral("A")));
    EXPECT_FALSE(center.observes(QStringLiteral("B")));
    // Asking about the empty name is false too, although an observer of every name is registered
    // at this point.
    EXPECT_FALSE(center.observes(QString()));
    observation.reset();
    EXPECT_FALSE(center.observes(QStringLiteral("A")));
}

TEST(NotificationCenter, AnObserverMayRemoveItselfWhileBeingCalled)
{
    NotificationCenter center;
    int calls = 0;
    // Declared before it is assigned because the handler captures it by reference and resets it
    // from inside its own call. That reset must not wait for the running call to end, or the
    // thread would wait for itself.
    VeskKitCore::NotificationObservation observation;
    observation = center.addObserver(QStringLiteral("A"), nullptr, [&](const Notification&) {
        ++calls;
        observation.reset();
    });
    center.post(QStringLiteral("A"));
    center.post(QStringLiteral("A"));
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, QueuedNotificationsCoalesceByNameAndPostLaterOnTheMainThread)
{
    // Holds queued posts back until runPending, so the test decides when the main queue turns.
    TestSupport::VirtualTime time;
    NotificationCenter center;
    std::vector<QVariantMap> received;
    auto observation = center.addObserver(QStringLiteral("Changed"), nullptr,
                                          [&](const Notification& n) { received.push_back(n.userInfo); });
    // Five requests with one name collapse into a single post. With no merge function the newest
    // userInfo wins, so i arrives as 4, not 0.
    for (int i = 0; i < 5; ++i)
        center.enqueue({QStringLiteral("Changed"), nullptr, {{QStringLiteral("i"), i}}},
                       NotificationCenter::PostingStyle::asSoonAsPossible);
    EXPECT_TRUE(received.empty()) << "nothing is posted before the main queue turns";
    time.runPending();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].value(QStringLiteral("i")).toInt(), 4);
}

TEST(NotificationCenter, ANotificationLeftWaitingOnAReplacedSchedulerSwallowsNoLaterOne)
{
    NotificationCenter center;
    int received = 0;
    auto observation =
        center.addObserver(QStringLiteral("Changed"), nullptr, [&](const Notification&) { ++received; });
    {
        // This scheduler is destroyed with the notification still waiting on it, so that post
        // never runs. If the centre still counted it as waiting, the next request would be folded
        // into it and `received` would stay 0.
        TestSupport::VirtualTime gone;
        center.enqueue({QStringLiteral("Changed"), nullptr, {}}, NotificationCenter::PostingStyle::asSoonAsPossible);
    }
    TestSupport::VirtualTime time;
    center.enqueue({QStringLiteral("Changed"), nullptr, {}}, NotificationCenter::PostingStyle::asSoonAsPossible);
    time.runPending();
    EXPECT_EQ(received, 1);
}

TEST(NotificationCenter, MergeCombinesWaitingUserInfoInsteadOfDroppingIt)
{
    TestSupport::VirtualTime time;
    NotificationCenter center;
    QVariantList ids;
    auto observation = center.addObserver(QStringLiteral("Changed"), nullptr,
                                          [&](const Notification& n) { ids = n.userInfo.value("ids").toList(); });
    // The waiting map comes first and the incoming one second, so ids keep the order of the
    // requests: {1, 2} and then {3} give {1, 2, 3}.
    auto unite = [](const QVariantMap& waiting, const QVariantMap& incoming) {
        QVariantMap merged = waiting;
        merged["ids"] = waiting.value("ids").toList() + incoming.value("ids").toList();
        return merged;
    };
    center.enqueue({"Changed", nullptr, {{"ids", QVariantList{1, 2}}}}, NotificationCenter::PostingStyle::whenIdle,
                   NotificationCenter::Coalescing::onName, unite);
    center.enqueue({"Changed", nullptr, {{"ids", QVariantList{3}}}}, NotificationCenter::PostingStyle::whenIdle,
                   NotificationCenter::Coalescing::onName, unite);
    time.runPending();
    EXPECT_EQ(ids, (QVariantList{1, 2, 3}));
}

TEST(NotificationCenter, QueuedPostsReachObserversThroughTheRealEventLoop)
{
    NotificationCenter center;
    // Plain variables are enough although another thread enqueues: the handler is expected on the
    // main thread, the same one that reads them.
    bool onMain = false;
    int calls = 0;
    auto observation = center.addObserver(QStringLiteral("Later"), nullptr, [&](const Notification&) {
        ++calls;
        onMain = VeskKitCore::isMainThread();
    });
    std::thread poster([&] {
        center.enqueue({QStringLiteral("Later"), nullptr, {}}, NotificationCenter::PostingStyle::whenIdle);
        center.enqueue({QStringLiteral("Later"), nullptr, {}}, NotificationCenter::PostingStyle::whenIdle);
    });
    // Joining first puts both requests in the queue before the event loop turns. Otherwise the
    // first could be delivered before the second arrives, and two calls would be correct.
    poster.join();
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return calls > 0; }));
    // Keeps the loop turning a little longer, so a second delivery that had not been coalesced
    // would have time to raise the count.
    TestSupport::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
}

TEST(NotificationCenter, AnObserverRemovedWhileAnotherThreadPostsIsNeverCalledAfterwards)
{
    NotificationCenter center;
    std::atomic<bool> stop = false;
    // Counted on the posting thread and read here, hence atomic. It lives outside the loops
    // because it sums up all rounds.
    std::atomic<int> callsAfterRemoval = 0;
    std::thread poster([&] {
        while (!stop.load())
            center.post(QStringLiteral("Tick"));
    });
    // A long call is in flight when the removal comes; a short one races the removal itself.
    for (const auto callLength : {std::chrono::milliseconds(0), std::chrono::milliseconds(1), std::chrono::milliseconds(20)}) {
        // Where the removal falls within a call differs from run to run, so each call length is
        // tried ten times.
        for (int round = 0; round < 10; ++round) {
            // Both flags are shared with the handler, whose own copies keep them valid for as long
            // as the handler exists.
            auto entered = std::make_shared<std::atomic<bool>>(false);
            auto removed = std::make_shared<std::atomic<bool>>(false);
            // What the handler writes into, freed right after the removal as an owner's members would be.
            auto owned = std::make_unique<int>(0);
            // `target` is a raw pointer with no share in the int, so a handler still running after
            // the removal would write into freed memory.
            auto observation = center.addObserver(
                QStringLiteral("Tick"), nullptr,
                [entered, removed, target = owned.get(), callLength, &callsAfterRemoval](const Notification&) {
                    entered->store(true);
                    std::this_thread::sleep_for(callLength);
                    // Read after the sleep, so a call that began before the removal but outlasted
                    // it is counted as well.
                    if (removed->load())
                        ++callsAfterRemoval;
                    ++*target;
                });
            // Waits until the handler has been entered at least once, so the removal meets an
            // observer in use. With the 20 ms length the call is most likely still sleeping.
            while (!entered->load())
                std::this_thread::yield();
            // Has to return only once a call running on the other thread has ended, because the
            // next lines raise the flag and free what the handler writes to.
            observation.reset();
            removed->store(true);
            owned.reset();
        }
    }
    // The poster loops until it sees this, so it must be set before the join, which would
    // otherwise never return.
    stop.store(true);
    poster.join();
    EXPECT_EQ(callsAfterRemoval.load(), 0);
}
