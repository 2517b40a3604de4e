// Scrobbling against a service that answers at once: sending a full backlog, rewriting a full kept queue,
// and how long the main thread is held while plays are kept and sent.
#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Nearby/Identity/SecretStore.h"
#include "TolvaCore/Scrobbling/LastFmClient.h"
#include "TolvaCore/Scrobbling/LastFmTransport.h"
#include "TolvaCore/Scrobbling/ScrobbleQueue.h"
#include "TolvaCore/Scrobbling/Scrobbler.h"
#include "TolvaCore/Scrobbling/ScrobblingServices.h"

#include "TolvaModel/Entities/Song.h"
#include "VeskKitCore/Dispatch/MainScheduler.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace Tolva;
using namespace Tolva::Scrobbling;

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

// The service answering ok on the next main-queue turn, as a reply from the network would arrive.
class AcceptingService final : public LastFmTransport {
public:
    int scrobbleRequests = 0;

    void send(const QUrl&, std::optional<QByteArray> formBody, std::function<void(Reply)> done) override
    {
        if (formBody && formBody->contains("method=track.scrobble"))
            ++scrobbleRequests;
        VeskKitCore::MainScheduler::current().post([done = std::move(done)] {
            done(Reply{200, "<lfm status=\"ok\"><scrobbles accepted=\"50\" ignored=\"0\"/></lfm>", {}});
        });
    }
};

// Forwards main-queue work to the Qt loop and times each piece as it runs there: one turn each. Work
// still queued when the scheduler goes keeps its figures alive rather than reach a gone scheduler.
class TimedScheduler final : public VeskKitCore::MainScheduler {
public:
    struct Figures {
        Clock::duration longestTurn{};
        int turns = 0;
    };

    TimedScheduler() { install(this); }
    ~TimedScheduler() override { install(nullptr); }
    TimedScheduler(const TimedScheduler&) = delete;
    TimedScheduler& operator=(const TimedScheduler&) = delete;

    void post(std::function<void()> work) override { qt_.post(timed(std::move(work))); }
    void postAfter(std::chrono::nanoseconds delay, std::function<void()> work) override { qt_.postAfter(delay, timed(std::move(work))); }
    void postWhenIdle(std::function<void()> work) override { qt_.postWhenIdle(timed(std::move(work))); }

    // Runs `work` on the main thread now, timed as a turn of its own.
    void runTurn(const std::function<void()>& work) { run(*figures_, work); }
    const Figures& figures() const { return *figures_; }

private:
    static void run(Figures& figures, const std::function<void()>& work)
    {
        const auto start = Clock::now();
        work();
        ++figures.turns;
        figures.longestTurn = std::max(figures.longestTurn, Clock::now() - start);
    }
    std::function<void()> timed(std::function<void()> work)
    {
        return [figures = figures_, work = std::move(work)] { run(*figures, work); };
    }

    std::shared_ptr<Figures> figures_ = std::make_shared<Figures>();
    VeskKitCore::QtMainScheduler qt_;
};

// Turns the main loop until `done` holds.
template <typename Condition>
void turnUntil(const Condition& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A signed-in scrobbling stack on a queue file of its own, loaded and settled.
struct Stack {
    QTemporaryDir folder;
    std::shared_ptr<AcceptingService> service = std::make_shared<AcceptingService>();
    std::shared_ptr<Nearby::MemorySecretStore> secrets = std::make_shared<Nearby::MemorySecretStore>();
    std::unique_ptr<ScrobblingServices> services;

    Stack()
    {
        secrets->put(LastFmClient::sessionKeyName(), "session");
        services = std::make_unique<ScrobblingServices>(ScrobblingServices::Parts{
            service, secrets, folder.filePath(QStringLiteral("scrobbles.json")), [] { return SongPtr(); }, [](const QUrl&) {},
            [](const AlertDescription&) {}});
        bool loaded = false;
        services->client().loadSession([&loaded] { loaded = true; });
        turnUntil([&] { return loaded && services->queue().isLoaded(); });
    }

    ScrobbleQueue& queue() { return services->queue(); }
    QString filePath() const { return folder.filePath(QStringLiteral("scrobbles.json")); }

    // Appends `count` plays and waits until the file holds them.
    void fill(int count)
    {
        bool stored = false;
        for (int i = 0; i < count; ++i)
            queue().append(play(i), i + 1 == count ? std::function<void(bool)>([&stored](bool) { stored = true; }) : nullptr);
        turnUntil([&] { return stored; });
        settle();
    }

    // Lets every write under way end and its answer arrive.
    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            queue().flush();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

    static Scrobble play(int i)
    {
        return {QStringLiteral("Song %1").arg(i), QStringLiteral("Artist %1").arg(i % 97), QStringLiteral("Album %1").arg(i % 211),
                1'700'000'000 + i};
    }
};

// 1,000 kept plays sent as batches of 50: from the submission to an empty queue.
void sendBacklog(benchmark::State& state)
{
    Stack stack;
    int batches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stack.fill(1000);
        stack.service->scrobbleRequests = 0;
        state.ResumeTiming();
        stack.services->scrobbler().submit();
        turnUntil([&] { return stack.queue().size() == 0; });
        state.PauseTiming();
        batches = stack.service->scrobbleRequests;
        stack.settle();
        state.ResumeTiming();
    }
    state.counters["batches"] = batches;
}
BENCHMARK(sendBacklog)->Unit(benchmark::kMillisecond);

// One play appended to a full queue of 10,000 until the rewritten file is stored: the write runs on the
// queue's own writer, the main thread only hands it the list.
void rewriteFullQueue(benchmark::State& state)
{
    Stack stack;
    stack.fill(static_cast<int>(ScrobbleQueue::capacity));
    int next = static_cast<int>(ScrobbleQueue::capacity);
    double handOver = 0;
    double handOverTotal = 0;
    for (auto _ : state) {
        bool stored = false;
        bool ok = false;
        const auto start = Clock::now();
        stack.queue().append(Stack::play(next++), [&](bool written) {
            stored = true;
            ok = written;
        });
        const double handed = microseconds(Clock::now() - start);
        handOver = std::max(handOver, handed);
        handOverTotal += handed;
        turnUntil([&] { return stored; });
        if (!ok)
            state.SkipWithError("the scrobble file was not written");
    }
    state.counters["queued"] = static_cast<double>(stack.queue().size());
    state.counters["file_bytes"] = static_cast<double>(QFileInfo(stack.filePath()).size());
    state.counters["append_on_main_us_max"] = handOver;
    state.counters["append_on_main_us_mean"] = state.iterations() ? handOverTotal / static_cast<double>(state.iterations()) : 0;
}
BENCHMARK(rewriteFullQueue)->Unit(benchmark::kMillisecond);

// 1,000 plays reaching the threshold one after another, each kept and sent; the longest turn of the main
// queue (a play arriving, a write's answer, a reply) and the longest pass of the event loop.
void longestMainStall(benchmark::State& state)
{
    Stack stack;
    std::vector<SongPtr> songs;
    for (int i = 0; i < 1000; ++i) {
        Song::Parameters parameters;
        const Scrobble play = Stack::play(i);
        parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(i));
        parameters.title = play.songTitle;
        parameters.artistName = play.artistName;
        parameters.albumTitle = play.albumTitle;
        songs.push_back(std::make_shared<Song>(parameters));
    }
    double longestTurn = 0;
    double longestPass = 0;
    int turns = 0;
    for (auto _ : state) {
        TimedScheduler scheduler;
        Clock::duration pass{};
        const auto passOfLoop = [&pass] {
            const auto start = Clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            pass = std::max(pass, Clock::now() - start);
        };
        for (const SongPtr& song : songs) {
            scheduler.runTurn([&] { stack.services->scrobbler().scrobble(song); });
            passOfLoop();
        }
        while (stack.queue().size() > 0 || stack.services->scrobbler().isSubmitting())
            passOfLoop();
        stack.settle();
        longestTurn = std::max(longestTurn, microseconds(scheduler.figures().longestTurn));
        longestPass = std::max(longestPass, microseconds(pass));
        turns = scheduler.figures().turns;
    }
    state.counters["longest_turn_us"] = longestTurn;
    state.counters["longest_loop_pass_us"] = longestPass;
    state.counters["turns"] = turns;
    state.counters["batches"] = stack.service->scrobbleRequests;
}
BENCHMARK(longestMainStall)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Every append to a full queue warns that the oldest play went; the figures, not the lines, matter.
    QLoggingCategory::setFilterRules(QStringLiteral("tolva.scrobbling.warning=false"));
    return BenchSupport::runBenchmarks(argc, argv);
}
