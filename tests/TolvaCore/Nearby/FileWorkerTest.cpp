// Receiving files: batches go to one confirmation, a missing file ends only its batch, stalls are asked about.
#include "TolvaCore/Nearby/Files/MultipeerFileWorker.h"

#include "FileFakes.h"

#include "Support/HeardNotices.h"

#include "Support/EventLoop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tolva::Multipeer;
using namespace NearbyTest;

namespace {

// Builds the same identity for the same name: "Study" gives the fingerprint "study-fingerprint"
// and the uuid "STUDY", so two calls stand for one device and two names for two. With `downloader`
// set, the worker first asks for the address of the device's server; without it, files are asked
// for over the session.
Peer transferPeer(const QString& name, bool downloader = false)
{
    Peer peer;
    peer.displayName = name;
    peer.fingerprint = name.toLower() + QStringLiteral("-fingerprint");
    peer.uuid = name.toUpper();
    peer.canUseDownloader = downloader;
    peer.supportsPush = true;
    return peer;
}

// Numbers from 1, so `files[0]` is "song 1.mp3". The space in each name makes the encoded form
// differ from the plain one, and another folder gives other URLs with the same file names.
QList<QUrl> requestedSongs(int count, const QString& folder = QStringLiteral("/home/other/Music"))
{
    QList<QUrl> urls;
    for (int i = 1; i <= count; ++i)
        urls.push_back(QUrl::fromLocalFile(folder + QStringLiteral("/song %1.mp3").arg(i)));
    return urls;
}

QStringList encodedNames(const QList<QUrl>& urls)
{
    QStringList out;
    for (const QUrl& url : urls)
        out.push_back(url.toString(QUrl::FullyEncoded));
    return out;
}

// Holds the worker and the fakes around it. A request that names no device goes to `browsed` and
// ends in the import confirmation; one that names a device, even the browsed one, has its files
// streamed into the importer as they come. Most checks follow a call directly, because the worker
// acts on arrivals at once; those about notices, timers and real connections must run the event
// loop.
class FileWorkerTest : public ::testing::Test {
protected:
    // Some tests call this again inside a loop to get a new worker. The fakes, the clock and the
    // temporary folder are not renewed, so such a test has to clear whatever it counts per round.
    void SetUp() override
    {
        MultipeerFileWorker::Parts parts;
        parts.courier = courier;
        parts.prompts = user;
        parts.importer = importer;
        parts.keepAwake = awake.maker();
        parts.folders.staging = [this] { return std::optional<QString>(staging()); };
        parts.browsedPeer = [this] { return browsed; };
        // Read anew at each call, so moving `now` in a test is enough to let time pass for the
        // worker.
        parts.clock = [this] { return now; };
        // Copied into the parts here: a test that wants another interval has to set the member
        // before it calls SetUp.
        parts.watchdogEvery = watchdogEvery;
        worker = MultipeerFileWorker::make(parts);
    }

    QString staging() const { return dir.path() + QStringLiteral("/.tolva-received"); }

    // The transfer is over: nothing expected, and the device may sleep.
    void expectIdle(const char* label = "")
    {
        EXPECT_EQ(worker->filesExpected(), 0) << label;
        EXPECT_EQ(awake.holds, 0) << label;
    }

    // The file arrives whole over the session, as the transport puts it in staging.
    void arrive(const Peer& from, const QUrl& url)
    {
        const QString name = transferName(url);
        const QString path = staging() + u'/' + name;
        // The file must be on disk before its end is reported, since the path is handed over as
        // that of a finished file. Its bytes are its own name; the size announced next counts
        // UTF-16 units, which equals the byte count as long as the name is ASCII.
        writeBytes(path, name.toUtf8());
        worker->resourceStarted(from, name, static_cast<quint64>(name.size()));
        worker->resourceFinished(from, name, path);
    }

    QTemporaryDir dir;
    std::shared_ptr<RecordingCourier> courier = std::make_shared<RecordingCourier>();
    std::shared_ptr<WaitingUser> user = std::make_shared<WaitingUser>();
    // Records the two ways in separately: `confirmed` takes the staging folder put to the user,
    // `streamed` the single files imported without that question.
    std::shared_ptr<RecordingImporter> importer = std::make_shared<RecordingImporter>();
    AwakeCounter awake;
    std::optional<Peer> browsed = transferPeer(QStringLiteral("Study"));
    // Moves only when a test adds to it. It starts an hour past the epoch, which keeps it apart
    // from a default time_point.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    std::chrono::milliseconds watchdogEvery = MultipeerFileWorker::watchdogInterval;
    // Declared last, so the fixture lets go of it first, while the members its callbacks read
    // through `this` still exist.
    std::shared_ptr<MultipeerFileWorker> worker;
};

TEST_F(FileWorkerTest, TenFilesComeInBatchesOfFourAndGoToTheImportConfirmationOnce)
{
    const QList<QUrl> files = requestedSongs(10);
    worker->requestFiles(files);
    // The courier keeps the set of devices allowed to send files. It holds just the asked device
    // while the transfer runs and must be empty again at the end.
    EXPECT_EQ(courier->senders, QSet<QString>{browsed->fingerprint});
    ASSERT_EQ(courier->lists(MessageKind::downloadRequest).size(), 1u);
    EXPECT_EQ(courier->lists(MessageKind::downloadRequest)[0], encodedNames(files.mid(0, 4)));

    for (int i = 0; i < 10; ++i) {
        arrive(*browsed, files[i]);
        // The fourth arrival completes the first batch, and the next request has to go out within
        // that same call. Ten files make batches of 4, 4 and 2, the last one asked for after the
        // eighth arrival.
        if (i == 3) {
            ASSERT_EQ(courier->lists(MessageKind::downloadRequest).size(), 2u);
            EXPECT_EQ(courier->lists(MessageKind::downloadRequest)[1], encodedNames(files.mid(4, 4)));
        }
        // One hold covers the whole transfer, not one for each file. The tenth arrival ends the
        // transfer and releases it, so that round is left out.
        if (i < 9) {
            EXPECT_EQ(awake.holds, 1) << "kept awake while receiving";
        }
    }
    const auto requests = courier->lists(MessageKind::downloadRequest);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2], encodedNames(files.mid(8, 2)));
    // The confirmation gets the staging folder once, not ten paths, so a single entry stands for
    // all the files.
    EXPECT_EQ(importer->confirmed, QStringList{QFileInfo(staging()).absoluteFilePath()});
    EXPECT_TRUE(importer->streamed.isEmpty());
    expectIdle();
    EXPECT_TRUE(courier->senders.isEmpty()) << "no transferPeer may send files once the transfer ended";
}

TEST_F(FileWorkerTest, AFileTheSenderLacksEndsItsBatchAndTheRestIsStillImported)
{
    // Six files make a batch of four and one of two. The batch counts as done when each of its
    // files has either come or failed: here three arrivals and one failure, so the last two are
    // asked for and five files are imported.
    const QList<QUrl> files = requestedSongs(6);
    worker->requestFiles(files, *browsed);
    arrive(*browsed, files[0]);
    arrive(*browsed, files[1]);
    worker->transferFailed(*browsed, transferName(files[2]));
    arrive(*browsed, files[3]);
    ASSERT_EQ(courier->lists(MessageKind::downloadRequest).size(), 2u) << "the next batch despite the lost file";
    arrive(*browsed, files[4]);
    arrive(*browsed, files[5]);
    EXPECT_EQ(importer->streamed.size(), 5);
    EXPECT_EQ(importer->streamEnds, 1);
    expectIdle();
}

TEST_F(FileWorkerTest, FilesFromAnotherDeviceAreIgnored)
{
    // The stranger reports the very file name that is expected, so only the sender's identity can
    // tell its messages apart. Neither its arrival, its failure nor its refusal may change the
    // counts, and the real file must still complete the transfer afterwards.
    const QList<QUrl> files = requestedSongs(1);
    worker->requestFiles(files);
    arrive(transferPeer(QStringLiteral("Stranger")), files[0]);
    worker->transferFailed(transferPeer(QStringLiteral("Stranger")), transferName(files[0]));
    worker->requestRefused(transferPeer(QStringLiteral("Stranger")));
    EXPECT_EQ(worker->filesExpected(), 1);
    EXPECT_EQ(worker->filesReceived(), 0);
    arrive(*browsed, files[0]);
    EXPECT_EQ(importer->confirmed.size(), 1);
}

TEST_F(FileWorkerTest, AStalledTransferAsksOnceAndWaitGivesItAnotherThirtySeconds)
{
    const QList<QUrl> files = requestedSongs(10);
    worker->requestFiles(files);
    for (int i = 0; i < 3; ++i)
        arrive(*browsed, files[i]);
    // The limit is strict: at 30 seconds after the third arrival nothing is asked, at 31 the
    // prompt comes.
    now += std::chrono::seconds(30);
    worker->checkForStall();
    EXPECT_TRUE(user->shown.empty()) << "exactly 30 seconds is no stall";
    now += std::chrono::seconds(1);
    worker->checkForStall();
    ASSERT_EQ(user->shown.size(), 1u);
    EXPECT_EQ(user->shown[0].title, QStringLiteral("Multipeer.Files.Stalled.Title"));
    // The message takes the files received, then the files expected: 3 of 10.
    EXPECT_EQ(user->shown[0].messageArguments, (QStringList{QStringLiteral("3"), QStringLiteral("10")}));
    now += std::chrono::seconds(40);
    worker->checkForStall();
    EXPECT_EQ(user->shown.size(), 1u) << "one stall prompt at a time";

    user->press(QStringLiteral("Multipeer.Files.Stalled.Wait"));
    // Wait restarts the clock at the moment it is pressed. Twenty seconds later is too early
    // although 91 have passed since the last file; eleven more make 31, and the second prompt
    // comes.
    now += std::chrono::seconds(20);
    worker->checkForStall();
    EXPECT_EQ(user->shown.size(), 1u);
    now += std::chrono::seconds(11);
    worker->checkForStall();
    EXPECT_EQ(user->shown.size(), 2u);
}

// A device that never begins to send (it answers nothing, or its server's address never comes) must not
// leave the user watching a transfer that cannot end: the watchdog runs from the moment files are asked
// for. Time is the test's own; the watchdog ticks at once so the real timer is what asks.
TEST_F(FileWorkerTest, ATransferNothingOfWhichEverBeginsStillAsksAfterThirtySeconds)
{
    // With `server` set, the worker is still waiting for an address and has not asked for the
    // files themselves; the stall clock has to cover that wait too.
    struct Case {
        const char* label;
        bool server;
        int files;
    };
    for (const Case& c : {Case{"over the session", false, 2}, Case{"over a server", true, 3}}) {
        // Must come before SetUp, which hands the interval to the new worker.
        watchdogEvery = std::chrono::milliseconds(1);
        SetUp();
        int started = 0;
        worker->setObservers({{}, [&] { ++started; }, {}, {}});
        worker->requestFiles(requestedSongs(c.files), transferPeer(QStringLiteral("Silent"), c.server));
        // Long enough for the 1 ms timer to tick while `now` stands still, which shows that ticks
        // alone do not raise the prompt.
        TestSupport::processEventsFor(std::chrono::milliseconds(20));
        EXPECT_TRUE(user->shown.empty()) << c.label << ": no stall before thirty seconds";
        EXPECT_EQ(started, 0) << c.label << ": nothing has begun to arrive";
        now += std::chrono::seconds(31);
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !user->shown.empty(); })) << c.label;
        EXPECT_EQ(user->shown[0].title, QStringLiteral("Multipeer.Files.Stalled.Title")) << c.label;
        EXPECT_EQ(user->shown[0].messageArguments, (QStringList{QStringLiteral("0"), QString::number(c.files)})) << c.label;
        user->press(QStringLiteral("Multipeer.Files.Stalled.Cancel"));
        expectIdle(c.label);
        // The next round's worker shares this fake, and its check for an early prompt needs the
        // list empty.
        user->shown.clear();
    }
}

// Files that begin after a quiet wait still start the transfer as the screens know it, and the clock of the
// stall restarts with them.
TEST_F(FileWorkerTest, AFirstFileAfterAQuietWaitStartsReceivingAndRestartsTheStallClock)
{
    const QList<QUrl> files = requestedSongs(2);
    int started = 0;
    worker->setObservers({{}, [&] { ++started; }, {}, {}});
    worker->requestFiles(files);
    now += std::chrono::seconds(25);
    worker->resourceStarted(*browsed, transferName(files[0]), 10);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(awake.holds, 1);
    now += std::chrono::seconds(25);
    worker->checkForStall();
    EXPECT_TRUE(user->shown.empty()) << "fifty seconds since the request, but only 25 since the file began";
    // 25 and 6 make 31 seconds since the file began, just past the limit.
    now += std::chrono::seconds(6);
    worker->checkForStall();
    EXPECT_EQ(user->shown.size(), 1u);
}

TEST_F(FileWorkerTest, StallAnswersImportWhatCameOrDropEverything)
{
    // Three of ten files have come in both cases. Importing the part keeps their three progress
    // entries and asks for confirmation once; cancelling empties the progress and confirms
    // nothing. Either answer ends the transfer.
    struct Case {
        const char* answer;
        int keptEntries;
        int confirmations;
    };
    for (const Case& c : {Case{"Multipeer.Files.Stalled.ImportPartial", 3, 1}, Case{"Multipeer.Files.Stalled.Cancel", 0, 0}}) {
        SetUp();
        const QList<QUrl> files = requestedSongs(10);
        worker->requestFiles(files);
        for (int i = 0; i < 3; ++i)
            arrive(*browsed, files[i]);
        now += std::chrono::seconds(31);
        worker->checkForStall();
        user->press(QString::fromLatin1(c.answer));
        EXPECT_EQ(worker->progressModel().fileProgress.size(), c.keptEntries) << c.answer;
        EXPECT_EQ(importer->confirmed.size(), c.confirmations) << c.answer;
        expectIdle(c.answer);
        importer->confirmed.clear();
    }
}

// Once the last expected file is in, the transfer is over and no length of quiet may raise the
// prompt, not even an hour.
TEST_F(FileWorkerTest, TenOfTenReceivedIsNeverAStall)
{
    const QList<QUrl> files = requestedSongs(2);
    worker->requestFiles(files);
    arrive(*browsed, files[0]);
    arrive(*browsed, files[1]);
    now += std::chrono::hours(1);
    worker->checkForStall();
    EXPECT_TRUE(user->shown.empty());
}

TEST_F(FileWorkerTest, TheAskedDeviceLeavingCancelsAtOnceOrLetsTheUserChoose)
{
    const QList<QUrl> files = requestedSongs(5);
    worker->requestFiles(files);
    worker->offerCancelImport();
    EXPECT_TRUE(user->shown.empty()) << "nothing arrived: no question";
    EXPECT_EQ(worker->filesExpected(), 0);

    for (const char* answer : {"Multipeer.Files.CancelImport.Keep", "Multipeer.Files.CancelImport.Discard"}) {
        // Each answer gets a folder of its own, so the second round asks for other URLs than the
        // first and is not taken for a repeated request.
        worker->requestFiles(requestedSongs(5, QStringLiteral("/x/%1").arg(QString::fromLatin1(answer))));
        arrive(*browsed, requestedSongs(5, QStringLiteral("/x/%1").arg(QString::fromLatin1(answer)))[0]);
        worker->offerCancelImport();
        worker->offerCancelImport();
        ASSERT_EQ(user->shown.size(), 1u) << "one question at a time";
        user->press(QString::fromLatin1(answer));
        user->shown.clear();
    }
    // Counted over both rounds: of the two answers, just one throws the files away.
    EXPECT_EQ(importer->discards, 1);
    expectIdle();
}

// The device asked leaves mid-file (it disconnects, or is lost from the network): nothing of the half
// file is imported, and the user is told which device and which files did not come.
TEST_F(FileWorkerTest, FilesThatDidNotArriveAreNamedWithTheirDeviceWhenItGoes)
{
    // `go` is the way the device leaves. One worker serves both cases, so each has to end idle
    // before the next begins.
    struct Case {
        const char* label;
        bool oneArrives;
        std::function<void(MultipeerFileWorker&)> go;
    };
    const Case cases[] = {
        {"disconnected", false, [](MultipeerFileWorker& w) { w.offerCancelImport(); }},
        {"lost", true, [](MultipeerFileWorker& w) { w.abortTransfers(); }},
    };
    for (const Case& c : cases) {
        const QList<QUrl> files = requestedSongs(2, QStringLiteral("/x/%1").arg(QString::fromLatin1(c.label)));
        worker->requestFiles(files);
        if (c.oneArrives)
            arrive(*browsed, files[0]);
        worker->resourceStarted(*browsed, transferName(files[1]), 1000);
        worker->resourceProgressed(*browsed, transferName(files[1]), 400, 1000);
        // Notices posted before this are not counted: their hops run first, however loaded the machine.
        ASSERT_TRUE(TestSupport::processMainQueueTurns());
        TestSupport::processEventsFor(std::chrono::milliseconds(50));
        // Has to be created after the queue is drained and before `go`. `told` refers to its list,
        // so notices that come later show up there.
        TestSupport::HeardNotices heard;
        const std::vector<Tolva::Notice>& told = heard.all();
        c.go(*worker);
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !told.empty(); })) << c.label;
        // Gives a second notice time to appear; without this wait the count of one below would
        // prove little.
        TestSupport::processEventsFor(std::chrono::milliseconds(50));
        ASSERT_EQ(told.size(), 1u) << c.label;
        EXPECT_TRUE(told[0].detail.contains(browsed->displayName)) << c.label;
        EXPECT_TRUE(told[0].detail.contains(files[1].fileName())) << c.label;
        // In the first case neither file came and both are named; in the second, "song 1.mp3" came
        // whole and may not be listed as missing.
        EXPECT_EQ(told[0].detail.contains(files[0].fileName()), !c.oneArrives) << c.label;
        // Holds even in the case where one file came whole: a lost device leads to a question
        // first, and nobody has answered it here.
        EXPECT_TRUE(importer->confirmed.isEmpty()) << c.label;
        expectIdle(c.label);
    }
}

// The user's own Cancel Import before anything came ends the transfer without telling the user that the
// device went away, and without a question; the half file is not imported.
TEST_F(FileWorkerTest, TheUsersOwnCancelBeforeAnythingCameEndsItWithoutANotice)
{
    const QList<QUrl> files = requestedSongs(2, QStringLiteral("/x/cancelled"));
    worker->requestFiles(files, *browsed);
    worker->resourceStarted(*browsed, transferName(files[0]), 1000);
    worker->resourceProgressed(*browsed, transferName(files[0]), 400, 1000);
    ASSERT_TRUE(TestSupport::processMainQueueTurns());
    TestSupport::HeardNotices heard;
    // The ending is what tells this from a device that left: the same call without it posts a
    // notice when files are missing.
    worker->offerCancelImport(MultipeerFileWorker::Ending::userCancelled);
    ASSERT_TRUE(TestSupport::processMainQueueTurns());
    TestSupport::processEventsFor(std::chrono::milliseconds(50));
    // The streamed text is evaluated only when the check fails, that is when the list has an
    // entry, so front() is not called on an empty list.
    EXPECT_TRUE(heard.all().empty()) << heard.all().front().detail.toStdString();
    EXPECT_TRUE(user->shown.empty());
    EXPECT_TRUE(importer->confirmed.isEmpty());
    expectIdle();
}

// A file that began but did not arrive whole (its sender was killed mid-file, the connection broke) ends
// its transfer like any other, but the user learns which file of which device is missing; a transfer whose
// files all came says nothing.
TEST_F(FileWorkerTest, AFileThatDidNotArriveWholeIsNamedWhenItsTransferEnds)
{
    struct Case {
        const char* label;
        bool lastFails;
    };
    for (const Case& c : {Case{"one broke", true}, Case{"all whole", false}}) {
        // Notices posted before this are not counted: their hops run first, however loaded the machine.
        ASSERT_TRUE(TestSupport::processMainQueueTurns());
        TestSupport::processEventsFor(std::chrono::milliseconds(50));
        TestSupport::HeardNotices heard;
        const std::vector<Tolva::Notice>& told = heard.all();
        const QList<QUrl> files = requestedSongs(2, QStringLiteral("/x/%1").arg(QString::fromLatin1(c.label)));
        worker->requestFiles(files, *browsed);
        arrive(*browsed, files[0]);
        if (c.lastFails) {
            worker->resourceStarted(*browsed, transferName(files[1]), 1000);
            // No path means the file did not come whole. It still counts as settled, so the
            // transfer ends at once while the notice follows through the event loop.
            worker->resourceFinished(*browsed, transferName(files[1]), std::nullopt);
        } else {
            arrive(*browsed, files[1]);
        }
        expectIdle(c.label);
        if (c.lastFails) {
            ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !told.empty(); })) << c.label;
        }
        TestSupport::processEventsFor(std::chrono::milliseconds(50));
        ASSERT_EQ(told.size(), c.lastFails ? 1u : 0u) << c.label;
        if (c.lastFails) {
            EXPECT_TRUE(told[0].detail.contains(browsed->displayName)) << c.label;
            EXPECT_TRUE(told[0].detail.contains(files[1].fileName())) << c.label;
            EXPECT_FALSE(told[0].detail.contains(files[0].fileName())) << c.label;
        }
        // The file that came whole is imported in either case: one file when the last breaks, two
        // when both arrive.
        EXPECT_EQ(importer->streamed.size(), 1 + (c.lastFails ? 0 : 1)) << c.label;
        importer->streamed.clear();
    }
}

TEST_F(FileWorkerTest, ATransferThatCompletesClosesTheCancelQuestion)
{
    // The cancel question is still open when the last file comes. It has no meaning once the
    // transfer is complete, so it is taken down by its title and the import confirmation follows
    // as usual.
    const QList<QUrl> files = requestedSongs(2);
    worker->requestFiles(files);
    arrive(*browsed, files[0]);
    worker->offerCancelImport();
    arrive(*browsed, files[1]);
    EXPECT_EQ(user->dismissed, QStringList{QStringLiteral("Multipeer.Files.CancelImport.Title")});
    EXPECT_EQ(importer->confirmed.size(), 1);
}

TEST_F(FileWorkerTest, ADeviceWithoutAServerRunningIsAskedOverTheSessionForEverythingAtOnce)
{
    Peer server = transferPeer(QStringLiteral("Server"), true);
    const QList<QUrl> files = requestedSongs(6);
    worker->requestFiles(files, server);
    EXPECT_EQ(courier->count(MessageKind::downloadURLRequest), 1);
    EXPECT_EQ(courier->count(MessageKind::downloadRequest), 0);
    // The device answers "nil" when it runs no server. The worker then falls back to the session
    // and sends all six names in one request, not in batches of four.
    worker->adoptDownloadURL(QStringLiteral("nil"));
    ASSERT_EQ(courier->lists(MessageKind::downloadRequest).size(), 1u);
    EXPECT_EQ(courier->lists(MessageKind::downloadRequest)[0], encodedNames(files)) << "all files in one request";
    EXPECT_TRUE(user->shown.empty()) << "no server running is no news";
    for (const QUrl& url : files)
        arrive(server, url);
    EXPECT_EQ(importer->streamed.size(), 6);
}

TEST_F(FileWorkerTest, AServerThatCannotBeReachedFallsBackOnceWithANotice)
{
    Peer server = transferPeer(QStringLiteral("Server"), true);
    const QList<QUrl> files = requestedSongs(5);
    worker->requestFiles(files, server);
    // Port 1 on loopback refuses connections.
    worker->adoptDownloadURL(QStringLiteral("http://127.0.0.1:1/0123456789abcdef0123456789abcdef/"));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return courier->count(MessageKind::downloadRequest) > 0; }));
    // Several downloads may fail one after another; the extra time lets a second fallback show
    // itself if one were sent.
    TestSupport::processEventsFor(std::chrono::milliseconds(200));
    ASSERT_EQ(courier->lists(MessageKind::downloadRequest).size(), 1u) << "one fallback however many downloads fail";
    EXPECT_EQ(courier->lists(MessageKind::downloadRequest)[0], encodedNames(files));
    ASSERT_EQ(user->shown.size(), 1u);
    EXPECT_EQ(user->shown[0].title, QStringLiteral("Multipeer.TransferFallback.Title"));
    // The fallback carries on the same transfer, so the five files are still expected and none is
    // counted twice.
    EXPECT_EQ(worker->filesExpected(), 5);
}

TEST_F(FileWorkerTest, APushIsTakenUnlessATransferAwaitingConfirmationRuns)
{
    // Names no device, so this transfer is heading for the confirmation, and a push is turned away
    // until finishReceiving ends it.
    worker->requestFiles(requestedSongs(2));
    EXPECT_FALSE(worker->acceptPush({QStringLiteral("a.mp3")}, transferPeer(QStringLiteral("Pusher")), false));
    worker->finishReceiving();

    const Peer pusher = transferPeer(QStringLiteral("Pusher"));
    // The second name holds a comma and must still count as one file, so two are expected. The
    // last argument marks a sync, whose sender is told once the files are imported.
    ASSERT_TRUE(worker->acceptPush({QStringLiteral("a.mp3"), QStringLiteral("b, c.mp3")}, pusher, true));
    EXPECT_EQ(courier->senders, QSet<QString>{pusher.fingerprint});
    EXPECT_EQ(worker->filesExpected(), 2);
    arrive(pusher, QUrl::fromLocalFile(QStringLiteral("/p/a.mp3")));
    arrive(pusher, QUrl::fromLocalFile(QStringLiteral("/p/b, c.mp3")));
    EXPECT_EQ(importer->streamed.size(), 2);
    EXPECT_EQ(courier->count(MessageKind::pushImported), 1) << "the sync sender learns the files are in";
}

TEST_F(FileWorkerTest, AbandoningAnswersWhetherAnythingArrived)
{
    // The result tells whether any file came whole: false with none of the three, true after one.
    // Either way the same files can be asked for again or dropped, and the progress is left empty.
    const QList<QUrl> files = requestedSongs(3);
    worker->requestFiles(files);
    EXPECT_FALSE(worker->abortTransfers());
    worker->requestFiles(files);
    arrive(*browsed, files[0]);
    EXPECT_TRUE(worker->abortTransfers());
    EXPECT_EQ(awake.holds, 0);
    EXPECT_TRUE(worker->progressModel().fileProgress.isEmpty());
}

// The browsed device is lost after some files came whole: they are the user's, to import or to throw
// away, never dropped unasked. Streamed files are in the library already, so there is nothing to ask.
TEST_F(FileWorkerTest, FilesThatCameBeforeTheBrowsedDeviceWasLostAreImportedOrDiscardedAsTheUserSays)
{
    // `streams` chooses the route: naming the device imports each file as it comes, leaving
    // nothing to ask about, while the other two cases hold two whole files in staging until the
    // user answers.
    struct Case {
        const char* answer;
        bool streams;
        int questions;
        QStringList confirmed;
        int discards;
    };
    const QString folder = QFileInfo(staging()).absoluteFilePath();
    const Case cases[] = {
        {"Multipeer.Alert.Disconnected.ImportFiles", false, 1, {folder}, 0},
        {"Multipeer.Alert.Disconnected.Discard", false, 1, {}, 1},
        {nullptr, true, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        const char* label = c.answer ? c.answer : "streamed";
        const QList<QUrl> files = requestedSongs(3, QStringLiteral("/x/%1").arg(QString::fromLatin1(label)));
        worker->requestFiles(files, c.streams ? browsed : std::nullopt);
        arrive(*browsed, files[0]);
        arrive(*browsed, files[1]);
        EXPECT_TRUE(worker->abortTransfers()) << label;
        expectIdle(label);
        ASSERT_EQ(static_cast<int>(user->shown.size()), c.questions) << label;
        if (c.answer) {
            EXPECT_EQ(user->shown[0].title, QStringLiteral("Multipeer.Alert.Disconnected.Title")) << label;
            EXPECT_EQ(user->shown[0].displayName, browsed->displayName) << label;
            EXPECT_TRUE(importer->confirmed.isEmpty()) << label << ": nothing is imported before the user says so";
            user->press(QString::fromLatin1(c.answer));
        }
        EXPECT_EQ(importer->confirmed, c.confirmed) << label;
        EXPECT_EQ(importer->discards, c.discards) << label;
        // SetUp renews only the worker, so the fakes' records are cleared by hand before the next
        // case.
        importer->confirmed.clear();
        importer->discards = 0;
        user->shown.clear();
    }
}

TEST_F(FileWorkerTest, ARepeatedRequestAsksAndSkipLeavesOutWhatWasAsked)
{
    // The second request repeats two files and adds a third. Skip takes just the new one, giving 2
    // + 1 = 3 expected; counting the repeats again would give 5.
    const QList<QUrl> files = requestedSongs(3);
    worker->requestFiles(files.mid(0, 2));
    worker->requestFiles(files);
    ASSERT_EQ(user->shown.size(), 1u);
    user->press(QStringLiteral("Multipeer.Files.ImportAgain.Skip"));
    EXPECT_EQ(worker->filesExpected(), 3);
}

} // namespace
