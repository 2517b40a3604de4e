// The hand-over between producers and a consumer never holds more than its bound and loses or reorders nothing.
#include "TolvaCore/Import/BoundedHandOver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace Tolva;

namespace {

constexpr std::size_t capacity = 8;

} // namespace

// Several producers against a consumer that only starts once the queue is full: no take ever sees more
// than the bound, every item arrives once and in each producer's order, and the end comes after all.
TEST(BoundedHandOverTest, ProducersStopAtTheBoundAndEveryItemArrivesInOrder)
{
    constexpr int producers = 3;
    constexpr int perProducer = 200;
    BoundedHandOver<std::pair<int, int>, int> handOver(capacity);
    std::atomic<int> pushed{0};
    std::vector<std::thread> threads;
    for (int producer = 0; producer < producers; ++producer) {
        threads.emplace_back([&, producer] {
            for (int index = 0; index < perProducer; ++index) {
                handOver.push({producer, index});
                ++pushed;
            }
        });
    }
    while (pushed.load() < static_cast<int>(capacity))
        std::this_thread::yield();
    std::thread finisher([&] {
        for (std::thread& thread : threads)
            thread.join();
        handOver.finish(producers * perProducer);
    });

    std::vector<int> next(producers, 0);
    int received = 0;
    std::deque<std::pair<int, int>> taken;
    while (handOver.take(taken, 1)) {
        EXPECT_LE(taken.size(), capacity);
        for (const auto& [producer, index] : taken) {
            EXPECT_EQ(index, next[static_cast<std::size_t>(producer)]) << "producer " << producer;
            next[static_cast<std::size_t>(producer)] = index + 1;
            ++received;
        }
        taken.clear();
    }
    finisher.join();
    EXPECT_EQ(received, producers * perProducer);
    EXPECT_EQ(handOver.ending(), producers * perProducer);
    EXPECT_FALSE(handOver.take(taken, 1));
}

// A take that asks for more than will ever come answers with what is there once the producers end,
// and a take keeps what the caller already holds.
TEST(BoundedHandOverTest, TheEndReleasesAWaitingTakeWithWhatIsThere)
{
    BoundedHandOver<int, bool> handOver(capacity);
    std::thread producer([&] {
        for (int item = 1; item <= 3; ++item)
            handOver.push(item);
        handOver.finish(true);
    });
    std::deque<int> taken{0};
    EXPECT_TRUE(handOver.take(taken, 5));
    producer.join();
    EXPECT_EQ(taken, (std::deque<int>{0, 1, 2, 3}));
    EXPECT_FALSE(handOver.take(taken, 5));
    EXPECT_EQ(taken.size(), 4U);
    EXPECT_TRUE(handOver.ending());
}

// A take given a moment answers then with what is there, even nothing, and says more may come while
// the producers go on; one that could wait forever is not held past its moment.
TEST(BoundedHandOverTest, ATakeUntilAMomentAnswersThenWithWhatIsThere)
{
    BoundedHandOver<int, bool> handOver(capacity);
    std::deque<int> taken;
    const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    EXPECT_TRUE(handOver.take(taken, 5, soon));
    EXPECT_TRUE(taken.empty());
    EXPECT_GE(std::chrono::steady_clock::now(), soon);

    handOver.push(1);
    EXPECT_TRUE(handOver.take(taken, 5, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
    EXPECT_EQ(taken, (std::deque<int>{1}));

    handOver.finish(true);
    EXPECT_FALSE(handOver.take(taken, 5, std::chrono::steady_clock::now() + std::chrono::hours(1)));
    EXPECT_EQ(taken.size(), 1U);
}
