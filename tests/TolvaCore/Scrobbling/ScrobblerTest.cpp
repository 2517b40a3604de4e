// The scrobbler, its kept queue and the client's sign-in against a scripted service, in virtual time.
#include "TolvaCore/Nearby/Identity/SecretStore.h"
#include "TolvaCore/Playback/Queue/QueueEvents.h"
#include "TolvaCore/Playback/Tracking/TrackerEvents.h"
#include "TolvaCore/Scrobbling/LastFmClient.h"
#include "TolvaCore/Scrobbling/LastFmTransport.h"
#include "TolvaCore/Scrobbling/ScrobbleQueue.h"
#include "TolvaCore/Scrobbling/Scrobbler.h"
#include "TolvaCore/Scrobbling/ScrobblingServices.h"
#include "TolvaCore/Scrobbling/ScrobblingSettings.h"
#include "TolvaCore/Foundation/AlertPresenting.h"

#include "../CoreTestSupport.h"
#include "Support/HeardNotices.h"
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Storage/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

namespace ScrobblerTesting {

using namespace Tolva;
using namespace Tolva::Scrobbling;

// Drives the whole scrobbling stack in one process, from a song reaching its threshold to the
// answer that removes its play from the queue file. A test emits a tracker event, the scrobbler
// keeps the play and sends it, and FakeService records the request, checks its signature and posts
// the scripted reply to the main queue. Replies, file writes and timers only take effect when
// settle() or the virtual clock lets them, so a test acts, settles, then checks. makeClient()
// rebuilds the services over the same home and secret store, which is how a restart is played. The
// sign-in tests reuse the fixture with a script for tokens and sessions.
const QString apiKey = QStringLiteral("test-key");
const QString secret = QStringLiteral("test-secret");

// The service as a script: every request is checked for its signature as the service would, recorded,
// and answered by `answer` later on the main thread.
class FakeService final : public LastFmTransport {
public:
    struct Request {
        QUrl address;
        std::map<QString, QString> parameters;
        // True when send() was given a form body; the parameters then come from that body,
        // otherwise from the address's query.
        bool post = false;
    };
    std::vector<Request> requests;
    // Tests replace this to script the service. It runs inside send(), after the request has been
    // recorded, so a script can look at the state of the queue and its file while the request is
    // still out.
    std::function<Reply(const Request&)> answer = [](const Request&) {
        return Reply{200, "<lfm status=\"ok\"><scrobbles accepted=\"1\" ignored=\"0\"/></lfm>", {}};
    };
    int badSignatures = 0;

    void send(const QUrl& address, std::optional<QByteArray> formBody, std::function<void(Reply)> done) override
    {
        Request request{address, {}, formBody.has_value()};
        // The text is split into items while still escaped and each item is decoded afterwards.
        // Decoding first would let the & in an artist such as "A&B" cut the value in two.
        const QUrlQuery query(formBody ? QString::fromLatin1(*formBody) : address.query(QUrl::FullyEncoded));
        for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
            request.parameters[name] = value;
        // The received map still contains api_sig itself. signature() leaves that name out, so the
        // map can be passed whole.
        if (const auto sig = request.parameters.find(QStringLiteral("api_sig")); sig != request.parameters.end())
            if (signature(request.parameters, secret) != sig->second)
                ++badSignatures;
        requests.push_back(request);
        // The reply is fixed now but delivered in a later turn of the main queue, so `done` does
        // not run inside send(). Changing `answer` afterwards affects later requests, not this
        // one.
        const Reply reply = answer(request);
        VeskKitCore::onMainQueue([reply, done = std::move(done)] { done(reply); });
    }

    // Picks the scrobbles out of the now-playing and sign-in calls recorded in the same list. The
    // result is a copy, so it stays valid after requests.clear().
    std::vector<Request> scrobbles() const
    {
        std::vector<Request> found;
        for (const Request& request : requests)
            if (request.parameters.count(QStringLiteral("method")) && request.parameters.at(QStringLiteral("method")) == QLatin1String("track.scrobble"))
                found.push_back(request);
        return found;
    }
};

// The status is separate from the code because the service can report an error in the body of a
// 200 answer as well as under an error status.
Reply failedWith(int code, long status = 200)
{
    return {status, QStringLiteral("<lfm status=\"failed\"><error code=\"%1\">No</error></lfm>").arg(code).toUtf8(), {}};
}

class ScrobblingTest : public ::testing::Test {
protected:
    ScrobblingTest()
    {
        // The settings are written before the services are built. No session key is stored yet, so
        // each test starts signed out until it calls signIn().
        VeskKitCore::Defaults::setString(apiKey, Settings::apiKey());
        VeskKitCore::Defaults::setString(secret, Settings::apiSecret());
        makeClient();
    }

    // Worked out on each call, so a test that changes queueFile must call makeClient() before the
    // queue uses the new path.
    QString queuePath() const { return home.dataFolder() + QLatin1Char('/') + queueFile; }

    void makeClient()
    {
        // The old services have to be gone before new ones open the same queue file, or two queues
        // could write it. The home, secrets, service and tracker are kept, so a second call
        // behaves like the next run of the program.
        services.reset();
        services = std::make_unique<ScrobblingServices>(ScrobblingServices::Parts{
            service, secrets, queuePath(), [this] { return current; }, [this](const QUrl& page) { openedPages.push_back(page); },
            [this](const AlertDescription& alert) { alerts.push_back(alert.title); }});
        queue = &services->queue();
        client = &services->client();
        scrobbler = &services->scrobbler();
        scrobbler->followPlays(tracker);
        settle();
    }

    void signIn()
    {
        // Signs in the way a restarted program does, from a stored key and name, without any
        // request to the service. The secret store answers later, hence settle() before the check.
        // A failed ASSERT_TRUE here leaves this helper only, not the calling test.
        secrets->put(LastFmClient::sessionKeyName(), "session-1");
        VeskKitCore::Defaults::setString(QStringLiteral("listener"), Settings::userName());
        client->loadSession();
        settle();
        ASSERT_TRUE(client->isAuthenticated());
    }

    // Lets replies, file writes and the secret store's answers arrive.
    void settle()
    {
        // One step can start the next: a reply shortens the queue, that writes the file, and
        // another batch may go out. Several rounds let such a chain run to its end, for example
        // the three batches of 120 plays. The queue is null in tests that have destroyed the
        // services.
        for (int round = 0; round < 6; ++round) {
            if (queue)
                queue->flush();
            QCoreApplication::processEvents();
            time.runPending();
        }
    }

    void reachThreshold(const SongPtr& song)
    {
        // Emitting the signal directly leaves out real playback; the scrobbler was connected to
        // this tracker in makeClient().
        emit tracker.thresholdReached(song, 30);
        settle();
    }

    std::vector<Scrobble> fileContents()
    {
        // Reads the file through a second queue, so the result is what the next run would load
        // rather than what the first queue holds in memory. The flush comes first so that changes
        // still waiting are in the file. Loading is not passive: a damaged file would be moved
        // aside.
        queue->flush();
        ScrobbleQueue reread(queuePath());
        reread.load({});
        for (int round = 0; round < 4; ++round) {
            reread.flush();
            time.runPending();
        }
        return reread.scrobbles();
    }

    // Members are destroyed in reverse order, so `services` goes before the tracker, the lists and
    // the song its callbacks use, and the home folder goes last, after the queue that writes into
    // it. Keep that order when adding members.
    TestSupport::TemporaryHome home;
    QString queueFile = QStringLiteral("scrobbles.json"); // under the data folder
    TestSupport::VirtualTime time;
    TrackerEvents tracker;
    std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
    std::shared_ptr<Nearby::MemorySecretStore> secrets = std::make_shared<Nearby::MemorySecretStore>();
    std::vector<QUrl> openedPages;
    // Returned by the callback given to the services when they ask for the current song; null
    // until a test sets it.
    SongPtr current;
    std::vector<QString> alerts;
    std::unique_ptr<ScrobblingServices> services;
    // These three point into `services` and dangle once it is reset. A test that resets it without
    // calling makeClient() straight away sets `queue` to null, because settle() uses it.
    ScrobbleQueue* queue = nullptr;
    LastFmClient* client = nullptr;
    Scrobbler* scrobbler = nullptr;
};

TEST_F(ScrobblingTest, SignedOutNothingIsSentOrQueued)
{
    // Observing is switched on here, so it is the missing sign-in alone that stops both the
    // scrobble and the now-playing call.
    scrobbler->startObserving();
    reachThreshold(CoreTest::makeSong(QStringLiteral("Song")));
    scrobbler->updateNowPlaying(CoreTest::makeSong(QStringLiteral("Song")));
    settle();
    EXPECT_TRUE(service->requests.empty());
    EXPECT_EQ(queue->size(), 0u);
}

TEST_F(ScrobblingTest, APlayIsKeptBeforeItIsSentAndLeavesOnlyOnceAccepted)
{
    signIn();
    scrobbler->startObserving();
    scrobbler->startObserving(); // observing twice sends nothing twice
    service->answer = [this](const FakeService::Request&) {
        // While the request is out, the play is already in the file.
        EXPECT_EQ(fileContents().size(), 1u);
        return Reply{200, "<lfm status=\"ok\"><scrobbles accepted=\"1\" ignored=\"0\"/></lfm>", {}};
    };
    // The title and artist contain characters with a meaning in a form body, and the missing album
    // must arrive as an empty value rather than be left out. The expected values are compared
    // after decoding, and badSignatures shows that the signature was made from the same raw text.
    reachThreshold(CoreTest::makeSong(QStringLiteral("Caf\u00e9 + Bar"), QStringLiteral("A&B"), std::nullopt));
    ASSERT_EQ(service->scrobbles().size(), 1u);
    const FakeService::Request sent = service->scrobbles().front();
    EXPECT_TRUE(sent.post);
    EXPECT_FALSE(sent.address.hasQuery()); // the session key never travels in an address
    EXPECT_EQ(sent.parameters.at(QStringLiteral("track")), QStringLiteral("Caf\u00e9 + Bar"));
    EXPECT_EQ(sent.parameters.at(QStringLiteral("artist")), QStringLiteral("A&B"));
    EXPECT_EQ(sent.parameters.at(QStringLiteral("album")), QString());
    EXPECT_EQ(sent.parameters.at(QStringLiteral("sk")), QStringLiteral("session-1"));
    EXPECT_EQ(service->badSignatures, 0);
    EXPECT_EQ(queue->size(), 0u);
    EXPECT_TRUE(fileContents().empty());
}

TEST_F(ScrobblingTest, TheSameSongAgainIsScrobbledOnceAndAnotherArtistsSongAgain)
{
    signIn();
    scrobbler->startObserving();
    // Four songs reach the threshold and two are sent. The repeat of the same title and artist is
    // dropped, while the same title by another artist counts as a different song.
    reachThreshold(CoreTest::makeSong(QStringLiteral("Song"), QStringLiteral("One")));
    reachThreshold(CoreTest::makeSong(QStringLiteral("Song"), QStringLiteral("One")));
    reachThreshold(CoreTest::makeSong(QStringLiteral("Song"), QStringLiteral("Two")));
    reachThreshold(CoreTest::makeSong(QStringLiteral("Song"), std::nullopt)); // no artist at all: not reported
    EXPECT_EQ(service->scrobbles().size(), 2u);
}

TEST_F(ScrobblingTest, ManyPlaysGoInBatchesOfFiftyOneAtATime)
{
    signIn();
    // What the kept queue still held as each batch went out: a batch sent before the last one's answer
    // was taken would find that one's plays still there.
    std::vector<std::size_t> keptAtEachSend;
    // Plays waiting from before the sign-in.
    service->answer = [](const FakeService::Request&) { return Reply{0, {}, QStringLiteral("offline")}; };
    // The offline answer keeps any attempt made during these appends from emptying the queue.
    // Clearing the requests afterwards leaves only the batches counted below.
    for (int index = 0; index < 120; ++index)
        queue->append({QStringLiteral("T%1").arg(index), QStringLiteral("A"), std::nullopt, 1000 + index}, {});
    settle();
    service->requests.clear();
    service->answer = [&](const FakeService::Request&) {
        keptAtEachSend.push_back(queue->size());
        return Reply{200, "<lfm status=\"ok\"><scrobbles/></lfm>", {}};
    };
    // Coming back to the program sends the waiting plays at once, without the clock having to
    // reach a retry.
    scrobbler->applicationActivated();
    settle();
    const auto batches = service->scrobbles();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].parameters.at(QStringLiteral("track[0]")), QStringLiteral("T0"));
    EXPECT_EQ(batches[0].parameters.count(QStringLiteral("track[49]")), 1u);
    EXPECT_EQ(batches[0].parameters.count(QStringLiteral("track[50]")), 0u);
    EXPECT_EQ(batches[1].parameters.at(QStringLiteral("track[0]")), QStringLiteral("T50"));
    // The 120 plays split into 50, 50 and 20. The third batch starts at T100, so its index 19 is
    // T119, the last play.
    EXPECT_EQ(batches[2].parameters.at(QStringLiteral("track[19]")), QStringLiteral("T119"));
    EXPECT_EQ(keptAtEachSend, (std::vector<std::size_t>{120, 70, 20}));
    EXPECT_EQ(queue->size(), 0u);
}

TEST_F(ScrobblingTest, AFailedBatchStaysInOrderAndIsRetriedWithABackOff)
{
    signIn();
    scrobbler->startObserving();
    service->answer = [](const FakeService::Request&) { return Reply{502, "<html>Bad gateway</html>", {}}; };
    reachThreshold(CoreTest::makeSong(QStringLiteral("First")));
    reachThreshold(CoreTest::makeSong(QStringLiteral("Second")));
    EXPECT_EQ(queue->size(), 2u);
    // Two plays have arrived, yet the delay is still at its first step: a new play during the wait
    // does not lengthen it.
    ASSERT_EQ(scrobbler->retryDelay(), std::chrono::seconds(60));
    const auto sentBefore = service->scrobbles().size();
    // Checks both sides of the limit: nothing more is sent at 59 seconds, and exactly one attempt
    // is made at 60.
    time.advanceSeconds(59);
    settle();
    EXPECT_EQ(service->scrobbles().size(), sentBefore);
    time.advanceSeconds(1);
    settle();
    EXPECT_EQ(service->scrobbles().size(), sentBefore + 1);
    EXPECT_EQ(scrobbler->retryDelay(), std::chrono::seconds(120));
    // Doubling from 120 gives 240, 480, 960 and 1920 after four more failures, and the fifth would
    // give 3840, which is held at 3600. The remaining rounds check that the delay stays there.
    for (int failure = 0; failure < 8; ++failure) {
        time.advanceSeconds(scrobbler->retryDelay()->count());
        settle();
    }
    EXPECT_EQ(scrobbler->retryDelay(), std::chrono::seconds(3600));
    service->answer = [](const FakeService::Request&) { return Reply{200, "<lfm status=\"ok\"><scrobbles/></lfm>", {}}; };
    time.advanceSeconds(3600);
    settle();
    EXPECT_EQ(queue->size(), 0u);
    // No value means that no retry is waiting, so one success also clears the back-off. Both plays
    // then left in one batch, in the order they were played.
    EXPECT_FALSE(scrobbler->retryDelay());
    const auto last = service->scrobbles().back();
    EXPECT_EQ(last.parameters.at(QStringLiteral("track[0]")), QStringLiteral("First"));
    EXPECT_EQ(last.parameters.at(QStringLiteral("track[1]")), QStringLiteral("Second"));
}

TEST_F(ScrobblingTest, ARefusedSessionSignsOutKeepsThePlaysAndSendsThemAfterSigningInAgain)
{
    signIn();
    scrobbler->startObserving();
    int rejected = 0;
    QObject::connect(client, &LastFmClient::sessionRejected, [&] { ++rejected; });
    // Error 9 means that the session key is no longer valid. The client must drop the key from
    // memory and from the secret store, but the play stays in the queue and in the file, since
    // only the sign-in was refused.
    service->answer = [](const FakeService::Request&) { return failedWith(9, 403); };
    reachThreshold(CoreTest::makeSong(QStringLiteral("Song")));
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(alerts.size(), 1u); // the user is told, with a way to reconnect
    EXPECT_FALSE(client->isAuthenticated());
    EXPECT_FALSE(secrets->stored(LastFmClient::sessionKeyName()));
    EXPECT_EQ(queue->size(), 1u);
    EXPECT_EQ(fileContents().size(), 1u);

    service->answer = [](const FakeService::Request&) { return Reply{200, "<lfm status=\"ok\"><scrobbles/></lfm>", {}}; };
    secrets->put(LastFmClient::sessionKeyName(), "session-2");
    // No new song and no activation follows, so loading the session must itself set the waiting
    // play going, and with the new key.
    client->loadSession();
    settle();
    EXPECT_EQ(queue->size(), 0u);
    EXPECT_EQ(service->scrobbles().back().parameters.at(QStringLiteral("sk")), QStringLiteral("session-2"));

    // Signed in again, a play is still sent once.
    const auto sent = service->scrobbles().size();
    reachThreshold(CoreTest::makeSong(QStringLiteral("After")));
    EXPECT_EQ(service->scrobbles().size(), sent + 1);
}

TEST_F(ScrobblingTest, PlaysKeptByOneRunAreSentByTheNext)
{
    signIn();
    scrobbler->startObserving();
    service->answer = [](const FakeService::Request&) { return Reply{0, {}, QStringLiteral("offline")}; };
    reachThreshold(CoreTest::makeSong(QStringLiteral("Kept"), QStringLiteral("Artist"), QStringLiteral("Album")));
    ASSERT_EQ(queue->size(), 1u);

    service->answer = [](const FakeService::Request&) { return Reply{200, "<lfm status=\"ok\"><scrobbles/></lfm>", {}}; };
    service->requests.clear();
    // The test calls neither signIn() nor startObserving() on the new services: the stored key and
    // the kept file are enough to get the play sent.
    makeClient(); // a new run, same home
    settle();
    ASSERT_EQ(service->scrobbles().size(), 1u);
    EXPECT_EQ(service->scrobbles().front().parameters.at(QStringLiteral("album")), QStringLiteral("Album"));
    EXPECT_EQ(queue->size(), 0u);
}

TEST_F(ScrobblingTest, ADamagedQueueFileIsMovedAsideAndTheQueueStartsEmpty)
{
    // The old queue is destroyed first, so that it cannot write its own contents over the damaged
    // file.
    services.reset();
    VeskKitCore::AtomicFile::write(queuePath(), "[{\"track\": ");
    makeClient();
    EXPECT_EQ(queue->size(), 0u);
    const QStringList aside = QDir(home.dataFolder()).entryList({QStringLiteral("scrobbles.json.unreadable-*")});
    EXPECT_EQ(aside.size(), 1);
}

// The plays a file held and the queue could not read are never sent: the user is told.
TEST_F(ScrobblingTest, AQueueFileThatCannotBeReadIsTold)
{
    const struct {
        const char* name;
        bool folder; // else a damaged file, moved aside
    } cases[] = {{"a damaged file", false}, {"a folder in the file's place", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.reset();
        queue = nullptr;
        if (c.folder)
            ASSERT_TRUE(QDir().mkpath(queuePath()));
        else
            VeskKitCore::AtomicFile::write(queuePath(), "[{\"track\": ");
        // Has to listen before makeClient(), because the queue file is loaded there and the notice
        // would otherwise be missed.
        TestSupport::HeardNotices heard;
        makeClient();
        settle();
        EXPECT_EQ(heard.of(Notice::Kind::readFailed).size(), 1u);
        EXPECT_EQ(queue->size(), 0u);
        services.reset();
        queue = nullptr;
        // Whatever is left under that path, folder or file, is removed so that the next case
        // starts without it.
        QDir(queuePath()).removeRecursively();
        QFile::remove(queuePath());
    }
}

// A file that can be neither read nor set aside holds the only copy of its plays: it is never written
// over, not even at quit, the user is told once, and new plays are still sent from memory.
TEST_F(ScrobblingTest, AQueueFileThatCannotBeSetAsideIsNeverWrittenOver)
{
    // No room in the name for the set-aside suffix: the move fails whoever runs the test, root included.
    const QString unmovable = QString(235, QLatin1Char('s')) + QStringLiteral(".json");
    // This file gets a folder of its own, so write permission can be taken from that folder
    // without locking the rest of the data folder.
    const QString forbidden = QStringLiteral("locked/scrobbles.json");
    enum class Place { damagedFile, folder, forbiddenFile };
    const struct {
        const char* name;
        QString file;
        Place place;
    } cases[] = {
        {"a damaged file", unmovable, Place::damagedFile},
        {"a folder in the file's place", unmovable, Place::folder},
        {"a file with no read permission in a read-only folder", forbidden, Place::forbiddenFile},
    };
    const QByteArray held = "[{\"track\": ";
    // No value means that the file could not be opened, which is kept apart from a file that is
    // empty.
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? std::optional<QByteArray>(file.readAll()) : std::nullopt;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.reset();
        queue = nullptr;
        service->requests.clear();
        queueFile = c.file;
        const QString path = queuePath();
        const QString folder = QFileInfo(path).absolutePath();
        // In the folder case the bytes lie in a file inside the folder, so replacing or emptying
        // the folder would show up in the final comparison.
        const QString kept = c.place == Place::folder ? path + QStringLiteral("/kept") : path;
        VeskKitCore::AtomicFile::write(kept, held);
        if (c.place == Place::forbiddenFile) {
            // Taking the file's permissions stops it being read, and taking write permission from
            // its folder stops it being renamed, since a rename changes the folder.
            ASSERT_TRUE(QFile::setPermissions(path, {}));
            ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            if (contents(path)) { // permissions do not stop this user (root)
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                QDir(folder).removeRecursively();
                continue;
            }
        }
        TestSupport::HeardNotices heard;
        makeClient();
        signIn();
        scrobbler->startObserving();
        reachThreshold(CoreTest::makeSong(QStringLiteral("New"), QStringLiteral("Artist"), std::nullopt));
        EXPECT_EQ(service->scrobbles().size(), 1u) << "sent while the program runs";
        // Appended straight to the queue, so it is not sent as the song before it was. It leaves
        // one unsent play in memory, which gives the queue something it would want to write at the
        // quit below.
        queue->append({QStringLiteral("Waiting"), QStringLiteral("Artist"), std::nullopt, 1000}, {});
        settle();
        EXPECT_EQ(queue->size(), 1u);
        services.reset(); // a quit with a play not yet sent
        queue = nullptr;
        QCoreApplication::processEvents();
        // Several changes and a quit give one notice in all, and it is about writing, not reading.
        EXPECT_EQ(heard.of(Notice::Kind::writeFailed).size(), 1u);
        EXPECT_EQ(heard.all().size(), 1u);
        if (c.place == Place::forbiddenFile) {
            // The permissions come back before the comparison, which could not open the file
            // otherwise.
            ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        EXPECT_EQ(contents(kept), std::optional<QByteArray>(held));
        EXPECT_EQ(QFileInfo(path).isDir(), c.place == Place::folder);
        if (c.place == Place::forbiddenFile)
            QDir(folder).removeRecursively();
        else
            QDir(path).removeRecursively();
        QFile::remove(path);
    }
}

// Every change writes the file again: a run of failed writes is told once, and a new run after a write
// that took is told again.
TEST_F(ScrobblingTest, FailedWritesAreToldOncePerRun)
{
    TestSupport::HeardNotices heard;
    int stored = 0;
    int lost = 0;
    const auto keep = [&](const char* title) {
        // The callback reports whether this play reached the file, not whether it was sent. Nobody
        // is signed in here, so the queue only grows.
        queue->append({QString::fromLatin1(title), QStringLiteral("A"), std::nullopt, 1000}, [&](bool ok) { ++(ok ? stored : lost); });
        settle();
    };
    ASSERT_TRUE(QDir().mkpath(queuePath())); // a folder in the file's place
    keep("One");
    keep("Two");
    EXPECT_EQ(heard.of(Notice::Kind::writeFailed).size(), 1u);
    ASSERT_TRUE(QDir(queuePath()).removeRecursively());
    // This write succeeds and ends the run of failures. One and Two share the first notice, Three
    // gives none, and Four starts a new run with the second notice, which makes one play stored
    // and three lost.
    keep("Three");
    EXPECT_EQ(heard.of(Notice::Kind::writeFailed).size(), 1u);
    ASSERT_TRUE(QFile::remove(queuePath()));
    ASSERT_TRUE(QDir().mkpath(queuePath()));
    keep("Four");
    EXPECT_EQ(heard.of(Notice::Kind::writeFailed).size(), 2u);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(lost, 3);
    EXPECT_EQ(heard.all().size(), 2u);
}

// A play kept while the file is being written waits for that write's end on the main queue; a flush
// before that turn still leaves the file holding it (a program told "written" is then killed).
TEST_F(ScrobblingTest, AFlushLeavesTheFileHoldingEveryChangeMadeBeforeIt)
{
    queue->append({QStringLiteral("First"), QStringLiteral("A"), std::nullopt, 1000}, {});
    queue->append({QStringLiteral("Second"), QStringLiteral("A"), std::nullopt, 1001}, {});
    queue->flush(); // no turn of the main queue in between
    // Read directly, because fileContents() would run pending turns of the main queue and hide a
    // flush that had left something for later.
    const std::optional<QByteArray> bytes = VeskKitCore::AtomicFile::read(queuePath());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(QJsonDocument::fromJson(*bytes).array().size(), 2);
    settle();
    EXPECT_EQ(fileContents().size(), 2u) << "the writes ending later leave it so";
}

TEST_F(ScrobblingTest, TheQueueKeepsTheNewestTenThousand)
{
    // Three more than fit: T0, T1 and T2 are dropped from the front, so the oldest play left is
    // T3. Overflow costs the oldest plays, not the new one.
    for (std::size_t index = 0; index < ScrobbleQueue::capacity + 3; ++index)
        queue->append({QStringLiteral("T%1").arg(index), QStringLiteral("A"), std::nullopt, static_cast<qint64>(index)}, {});
    settle();
    EXPECT_EQ(queue->size(), ScrobbleQueue::capacity);
    EXPECT_EQ(queue->scrobbles().front().songTitle, QStringLiteral("T3"));
}

TEST_F(ScrobblingTest, NowPlayingFollowsTheCurrentSongAndIsNeverQueued)
{
    QueueEvents playQueue;
    // Following the current song connects the play queue but does not start observing, as the
    // check on isObserving() shows.
    scrobbler->followCurrentSong(playQueue);
    current = CoreTest::makeSong(QStringLiteral("Now"));
    emit playQueue.currentItemChanged(); // signed out: nothing is told
    settle();
    EXPECT_FALSE(scrobbler->isObserving());
    EXPECT_TRUE(service->requests.empty());
    signIn();
    scrobbler->startObserving();
    // Signing in or starting to observe may already have told the service the song, so the count
    // starts afresh here. The call is then answered as offline: unlike a scrobble, a failed
    // now-playing call leaves nothing in the queue to be sent later.
    service->requests.clear();
    service->answer = [](const FakeService::Request&) { return Reply{0, {}, QStringLiteral("offline")}; };
    emit playQueue.currentItemChanged();
    settle();
    ASSERT_EQ(service->requests.size(), 1u);
    EXPECT_EQ(service->requests.front().parameters.at(QStringLiteral("method")), QStringLiteral("track.updateNowPlaying"));
    EXPECT_EQ(service->requests.front().parameters.at(QStringLiteral("track")), QStringLiteral("Now"));
    EXPECT_EQ(queue->size(), 0u);
}

// What each kind of answer to a scrobble does with the play, the retry and the sign-in.
struct AnswerCase {
    const char* name;
    Reply reply;
    std::size_t keptAfter;
    // False for a play that was taken, and also for a refused session: that play waits for a new
    // sign-in, as a timer could not help it.
    bool retryWaits;
    bool signedInAfter;
};

class ScrobbleAnswerTest : public ScrobblingTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ScrobbleAnswerTest, DecidesWhetherThePlayStays)
{
    signIn();
    scrobbler->startObserving();
    service->answer = [reply = GetParam().reply](const FakeService::Request&) { return reply; };
    reachThreshold(CoreTest::makeSong(QStringLiteral("Song")));
    EXPECT_EQ(queue->size(), GetParam().keptAfter);
    EXPECT_EQ(fileContents().size(), GetParam().keptAfter);
    EXPECT_EQ(scrobbler->retryDelay().has_value(), GetParam().retryWaits);
    EXPECT_EQ(client->isAuthenticated(), GetParam().signedInAfter);
}

// Only an ok reply from the service removes the play, even when the service ignored it. All the
// other answers keep it, including error 6 and a network's sign-in page under status 200. Error 9
// alone also ends the sign-in.
INSTANTIATE_TEST_SUITE_P(
    Answers, ScrobbleAnswerTest,
    ::testing::Values(AnswerCase{"accepted", {200, "<lfm status=\"ok\"><scrobbles accepted=\"1\" ignored=\"0\"/></lfm>", {}}, 0, false, true},
                      AnswerCase{"ignored", {200, "<lfm status=\"ok\"><scrobbles accepted=\"0\" ignored=\"1\"/></lfm>", {}}, 0, false, true},
                      AnswerCase{"temporary", failedWith(16), 1, true, true},
                      AnswerCase{"rateLimited", failedWith(29, 429), 1, true, true},
                      AnswerCase{"otherError", failedWith(6, 400), 1, true, true},
                      AnswerCase{"serverPage", {503, "<html>Service Unavailable</html>", {}}, 1, true, true},
                      AnswerCase{"portalPage", {200, "<html>Sign in to the network</html>", {}}, 1, true, true},
                      AnswerCase{"emptyBody", {200, "", {}}, 1, true, true},
                      AnswerCase{"timedOut", {0, {}, QStringLiteral("Timeout was reached")}, 1, true, true},
                      AnswerCase{"invalidSession", failedWith(9, 403), 1, false, false}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Sign-in through the approval page.
class SignInTest : public ScrobblingTest {
protected:
    SignInTest()
    {
        // Plays the service's side of the sign-in. The token holds an & to test the escaping in
        // the page's address. Error 14 stands for a token not yet approved; `approved` is read at
        // each request, so a test can flip it between two polls.
        service->answer = [this](const FakeService::Request& request) {
            const QString method = request.parameters.at(QStringLiteral("method"));
            if (method == QLatin1String("auth.gettoken"))
                return Reply{200, "{\"token\":\"tok&en\"}", {}};
            if (method == QLatin1String("auth.getsession") && approved)
                return Reply{200, "<lfm status=\"ok\"><session><name>Listener &amp; Co</name><key>session-9</key></session></lfm>", {}};
            return failedWith(14);
        };
    }

    void authenticate()
    {
        client->authenticate([this](std::optional<SignInError> error) { results.push_back(error); });
        settle();
    }

    std::size_t sessionRequests() const
    {
        return std::count_if(service->requests.begin(), service->requests.end(), [](const FakeService::Request& request) {
            return request.parameters.at(QStringLiteral("method")) == QLatin1String("auth.getsession");
        });
    }

    bool approved = false;
    // One entry for each finished sign-in: an empty list means it is still going on, and an entry
    // without a value means success.
    std::vector<std::optional<SignInError>> results;
};

TEST_F(SignInTest, ApprovalStoresTheKeyInTheSecretStoreAndTheNameDecoded)
{
    authenticate();
    ASSERT_EQ(openedPages.size(), 1u);
    const QUrlQuery page(openedPages.front());
    EXPECT_EQ(page.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), QStringLiteral("tok&en"));
    EXPECT_EQ(page.queryItemValue(QStringLiteral("api_key"), QUrl::FullyDecoded), apiKey);
    EXPECT_EQ(sessionRequests(), 0u); // nothing asked before the user could approve
    // The first poll comes after five seconds and is answered with error 14, which must leave the
    // sign-in waiting rather than end it.
    time.advanceSeconds(5);
    settle();
    EXPECT_EQ(sessionRequests(), 1u);
    EXPECT_TRUE(results.empty());

    approved = true;
    client->applicationActivated(); // back from the browser: asked at once
    settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results.front());
    EXPECT_TRUE(client->isAuthenticated());
    EXPECT_EQ(secrets->stored(LastFmClient::sessionKeyName()), QByteArray("session-9"));
    EXPECT_EQ(client->userName(), QStringLiteral("Listener & Co"));
    EXPECT_EQ(service->badSignatures, 0);
    // The key is "session-9", so the name kept in the plain settings must show no trace of it; the
    // key belongs in the secret store only.
    EXPECT_FALSE(VeskKitCore::Defaults::stringFor(Settings::userName())->contains(QStringLiteral("session")));

    const auto asked = sessionRequests();
    time.advanceSeconds(30);
    settle();
    EXPECT_EQ(sessionRequests(), asked); // the poll ended
}

TEST_F(SignInTest, WithoutApprovalTheSignInEndsAfterThreeMinutesAndStoresNothing)
{
    authenticate();
    // Brackets the limit: nothing is reported at 179 seconds, and the time-out has been reported
    // at 181. The further minute shows that polling stopped with it.
    time.advanceSeconds(179);
    settle();
    EXPECT_TRUE(results.empty());
    time.advanceSeconds(2);
    settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front(), SignInError::timedOut);
    EXPECT_FALSE(client->isAuthenticated());
    EXPECT_FALSE(secrets->stored(LastFmClient::sessionKeyName()));
    const auto asked = sessionRequests();
    time.advanceSeconds(60);
    settle();
    EXPECT_EQ(sessionRequests(), asked);
}

TEST_F(SignInTest, SessionRepliesThatAreNotASessionStoreNothing)
{
    // In turn: a session without a key, a page that is not the service's, a key inside a failed
    // reply, and a reply cut off in the middle of the key.
    const std::vector<QByteArray> replies{"<lfm status=\"ok\"><session><name>Listener</name></session></lfm>",
                                          "<html><body>session key: abc</body></html>",
                                          "<lfm status=\"failed\"><session><key>stolen</key></session></lfm>",
                                          "<lfm status=\"ok\"><session><key>cut"};
    std::size_t next = 0;
    service->answer = [&](const FakeService::Request& request) {
        if (request.parameters.at(QStringLiteral("method")) == QLatin1String("auth.gettoken"))
            return Reply{200, "{\"token\":\"t\"}", {}};
        return Reply{200, replies[next++ % replies.size()], {}};
    };
    authenticate();
    // Eight steps of five seconds make 40 seconds, well inside the time limit and long enough for
    // each of the four replies to be served at least once.
    for (int poll = 0; poll < 8; ++poll) {
        time.advanceSeconds(5);
        settle();
    }
    EXPECT_GE(next, replies.size());
    EXPECT_TRUE(results.empty()); // still waiting for a real answer
    EXPECT_FALSE(client->isAuthenticated());
    EXPECT_FALSE(secrets->stored(LastFmClient::sessionKeyName()));
    time.advanceSeconds(180);
    settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front(), SignInError::timedOut);
    EXPECT_FALSE(secrets->stored(LastFmClient::sessionKeyName()));
    // The first reply did contain a name, so this shows that a name is not stored without its key.
    EXPECT_FALSE(client->userName());
}

TEST_F(SignInTest, WithoutASecretServiceTheKeyLastsForThisRunOnly)
{
    secrets->setUnavailable(true);
    approved = true;
    authenticate();
    time.advanceSeconds(5);
    settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results.front());
    EXPECT_TRUE(client->isAuthenticated());
    EXPECT_TRUE(client->isSessionKeptInMemoryOnly());
    // The store is made available again before looking, so the check is made on a store that can
    // answer. The key was not written there later either.
    secrets->setUnavailable(false);
    EXPECT_FALSE(secrets->stored(LastFmClient::sessionKeyName()));
}

TEST_F(SignInTest, ATokenRequestThatFailsEndsTheSignIn)
{
    service->answer = [](const FakeService::Request&) { return Reply{200, "<html>maintenance</html>", {}}; };
    // No time is advanced: without a token there is nothing to approve, so the sign-in ends at
    // once and no page is opened.
    authenticate();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front(), SignInError::noToken);
    EXPECT_TRUE(openedPages.empty());
}

TEST_F(SignInTest, ASignInTheUserStartedThatFailsIsTold)
{
    std::vector<bool> outcomes;
    service->answer = [](const FakeService::Request&) { return Reply{0, {}, QStringLiteral("Couldn't resolve host name")}; };
    // Goes through the services rather than client->authenticate(), because this is the path that
    // shows the user an alert. The caller gets a plain false, and the alert must have a title.
    services->signIn([&](bool signedIn) { outcomes.push_back(signedIn); });
    settle();
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(alerts.front().isEmpty());
}

TEST_F(SignInTest, SigningOutForgetsTheKeyAndTheName)
{
    approved = true;
    authenticate();
    time.advanceSeconds(5);
    settle();
    ASSERT_TRUE(client->isAuthenticated());
    // Signing out has to clear three places: the key in memory, the stored name and the key in the
    // secret store. A key left in the store would sign the user in again at the next start.
    client->signOut();
    settle();
    EXPECT_FALSE(client->isAuthenticated());
    EXPECT_FALSE(client->userName());
    EXPECT_FALSE(secrets->stored(LastFmClient::sessionKeyName()));
}

} // namespace ScrobblerTesting
