// Focus: two Tolvas on one machine, each in a home of its own, that find each other by address, pair by
// the code both screens show and share: one browses the other's library and downloads from it, song after
// song and an album in one session, into its own library, byte for byte; a sender killed mid-file; trust
// kept across restarts; a replaced certificate refused; a declined browse asked again and shared, a
// declined pairing asked again; the floating panel of a file on its way, its transfers and its cancel.
#include "Support/TwoPrograms.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <csignal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Journeys {
namespace {

QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// The receiving program is the journey's own; the sending one has a home of its own beside it.
class NearbyTwoPrograms : public TwoProgramsJourney {
protected:
    // The file of the journeys' music whose name ends so.
    static QString madeSong(const QString& ending)
    {
        QDirIterator files(music(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.endsWith(ending))
                return path;
        }
        return {};
    }

    // A song big enough to be caught mid-file, made for the journey in the sender's home.
    QString makeLongSong()
    {
        const QString folder = senderHome_.path() + QStringLiteral("/Downloads/Long");
        QDir().mkpath(folder);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                                QStringLiteral("-i"), QStringLiteral("sine=frequency=220:sample_rate=48000"),
                                                QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-t"), QStringLiteral("2400"),
                                                QStringLiteral("-metadata"), QStringLiteral("title=Long Night"), QStringLiteral("-c:a"),
                                                QStringLiteral("pcm_s16le"), folder + QStringLiteral("/Long Night.wav")});
        EXPECT_TRUE(ffmpeg.waitForFinished(120'000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
        return folder;
    }

    // The files in the receiver's staging folder, where received files are written.
    QStringList staged()
    {
        QStringList found;
        QDirIterator files(program().musicFolder() + QStringLiteral("/Tolva/.tolva-received"), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            found << files.next();
        return found;
    }

    // Sharing on both, found by address, paired, and the sender's songs open on the receiver.
    void openSendersSongs(JourneyProgram& receiver, JourneyProgram& sender)
    {
        addSenderByAddress(receiver);
        pair(receiver, sender);
        ASSERT_FALSE(HasFatalFailure());
        // The right click that opened the row's menu also opened the device's page, which asked to browse
        // before the two were paired: once paired, that question is moot and goes by itself.
        EXPECT_TRUE(sender.waitGone(control(QStringLiteral("Share Once"), QStringLiteral("modal"))))
            << sender.texts().join(u'|').toStdString();
        ASSERT_TRUE(receiver.click(rowContaining(QStringLiteral("Sender"))));
        const Answer tab = receiver.waitFor(Target("Songs").of(QStringLiteral("tab")), 60'000);
        ASSERT_TRUE(tab) << tab << texts() << "\nsender: " << sender.texts().join(u'|').toStdString();
        ASSERT_TRUE(receiver.click(Target("Songs").of(QStringLiteral("tab"))));
    }

    // The two meet and pair on the journeys' music; then the receiver quits.
    void pairThenQuitReceiver()
    {
        startSender({music()}, QStringLiteral("Πρώτο"));
        startReceiver();
        openSendersSongs(program(), *sender_);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(program().quit(), std::optional<int>(0));
    }

    // Opens the sender's library on the receiver and downloads one song of the Songs list.
    void download(JourneyProgram& receiver, const QString& title)
    {
        const Answer listed = receiver.waitFor(Target(title).containing().of(QStringLiteral("row")), 60'000);
        ASSERT_TRUE(listed) << listed << texts();
        ASSERT_TRUE(receiver.click(Target(title).containing().of(QStringLiteral("row"))));
        const Answer pressed = receiver.click(control(QStringLiteral("Download")));
        ASSERT_TRUE(pressed) << pressed << texts();
    }

    // Paired, the receiver has asked the sender for a song long enough to be caught on its way.
    void downloadLongSong()
    {
        startSender({makeLongSong()}, QStringLiteral("Long Night"));
        startReceiver();
        openSendersSongs(program(), *sender_);
        ASSERT_FALSE(HasFatalFailure());
        download(program(), QStringLiteral("Long Night"));
    }

    // Once the staging folder is emptied, nothing half written stays and the library gained no song.
    void expectNothingArrived()
    {
        const QDeadlineTimer cleaned(30'000);
        while (!staged().isEmpty() && !cleaned.hasExpired())
            program().pause(50);
        EXPECT_TRUE(staged().isEmpty()) << staged().join(u' ').toStdString();
        EXPECT_EQ(libraryValue(QStringLiteral("SELECT COUNT(*) FROM songs")).toInt(), 0);
    }

    // The song of that title is in the receiver's library, its file the same bytes as the one sent.
    bool arrived(const QString& title, const QString& ending)
    {
        const QVariant url = libraryValue(QStringLiteral("SELECT asset_url FROM songs WHERE title = '%1'").arg(title));
        if (!url.isValid())
            return false;
        const QString stored = url.toString();
        QString path = QUrl(stored).isLocalFile() ? QUrl(stored).toLocalFile() : stored;
        if (QFileInfo(path).isRelative())
            path = program().musicFolder() + QStringLiteral("/Tolva/") + path;
        EXPECT_EQ(digest(path), digest(madeSong(ending))) << path.toStdString();
        return true;
    }

    bool waitArrived(const QString& title, const QString& ending, int milliseconds = 90'000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            if (arrived(title, ending))
                return true;
            program().pause(200);
        }
        return false;
    }
};

TEST_F(NearbyTwoPrograms, APairedDevicesSongsAndAnAlbumAreDownloadedOneAfterAnotherInOneSession)
{
    JourneyProgram& sender = startSender({music()}, QStringLiteral("Πρώτο"));
    JourneyProgram& receiver = startReceiver();
    openSendersSongs(receiver, sender);
    ASSERT_FALSE(HasFatalFailure());
    download(receiver, QStringLiteral("Πρώτο"));
    ASSERT_TRUE(waitArrived(QStringLiteral("Πρώτο"), QStringLiteral("01 Πρώτο.flac"))) << texts();

    // The second in the same session: the connections the first used may have closed meanwhile.
    download(receiver, QStringLiteral("Δεύτερο"));
    ASSERT_TRUE(waitArrived(QStringLiteral("Δεύτερο"), QStringLiteral("02 Δεύτερο.flac"))) << texts();

    // Then a whole album, chosen among the albums.
    ASSERT_TRUE(receiver.click(Target("Albums").of(QStringLiteral("tab"))));
    download(receiver, QStringLiteral("夜明け"));
    EXPECT_TRUE(waitArrived(QStringLiteral("朝"), QStringLiteral("01 朝.mp3"))) << texts();
    EXPECT_TRUE(waitArrived(QStringLiteral("昼"), QStringLiteral("02 昼.mp3"))) << texts();
}

// The sender ends (killed) while a file is on its way: the receiver removes the half file, adds nothing
// to its library and tells its user which device and which file did not come.
TEST_F(NearbyTwoPrograms, ASenderKilledMidFileLeavesNothingHalfWrittenAndTheUserIsTold)
{
    downloadLongSong();
    ASSERT_FALSE(HasFatalFailure());
    JourneyProgram& sender = *sender_;
    JourneyProgram& receiver = program();

    const QDeadlineTimer begun(60'000);
    while (staged().isEmpty() && !begun.hasExpired())
        receiver.pause(20);
    ASSERT_FALSE(staged().isEmpty()) << "the file never began to arrive";
    sender.signal(SIGKILL);

    const Answer told = receiver.waitFor(Target("did not arrive").containing(), 60'000);
    EXPECT_TRUE(told) << told << texts();
    EXPECT_TRUE(texts().find("Long Night") != std::string::npos) << texts();
    expectNothingArrived();
    EXPECT_TRUE(receiver.isRunning());
}

// While a long file is on its way the receiver's floating panel says so; a click on it opens the list of
// transfers with the file, and its menu's Cancel Import stops the file: nothing half written stays, the
// library gains nothing, the panel goes and both programs run on.
TEST_F(NearbyTwoPrograms, TheProgressPanelOpensTheTransfersAndItsMenuCancelsTheFile)
{
    downloadLongSong();
    ASSERT_FALSE(HasFatalFailure());
    JourneyProgram& sender = *sender_;
    JourneyProgram& receiver = program();

    const Answer panel = receiver.waitFor(control(QStringLiteral("Receiving Songs"), QStringLiteral("main")), 60'000);
    ASSERT_TRUE(panel) << panel << texts();
    // The panel opens for a few seconds, then folds to its ring; the hint may be caught mid-animation.
    const Target hint = control(QStringLiteral("From a nearby device"), QStringLiteral("main"));
    const Answer told = receiver.waitFor(hint);
    EXPECT_TRUE(told) << told << texts();
    picture(QStringLiteral("receiving-panel"), QStringLiteral("main"));

    // A click on the panel lists the transfers and toggles the panel open or folded.
    const auto openTransfers = [&](bool pictured) {
        ASSERT_TRUE(receiver.click(control(QStringLiteral("Receiving Songs"), QStringLiteral("main"))));
        const Answer listed = receiver.waitFor(Target("Long Night").containing().of(QStringLiteral("row")).in(QStringLiteral("Transfers")));
        ASSERT_TRUE(listed) << listed << receiver.windows();
        if (pictured)
            picture(QStringLiteral("transfers-from-panel"), QStringLiteral("Transfers"));
        ASSERT_TRUE(receiver.click(control(QStringLiteral("Done"), QStringLiteral("Transfers"))));
        ASSERT_TRUE(receiver.waitGone(control(QStringLiteral("Done"), QStringLiteral("Transfers"))));
    };
    openTransfers(true);
    ASSERT_FALSE(HasFatalFailure());
    // Clicked while it was still open by itself, it folded: a second click opens it, as a user would.
    if (!receiver.find(control(QStringLiteral("Receiving Songs, More"), QStringLiteral("main")))) {
        openTransfers(false);
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_TRUE(receiver.find(hint)) << "the panel is open";

    const Answer more = receiver.click(control(QStringLiteral("Receiving Songs, More"), QStringLiteral("main")));
    ASSERT_TRUE(more) << more << texts();
    const Answer cancel = receiver.click(Target("Cancel Import").of(QStringLiteral("action")).in(QStringLiteral("popup")));
    ASSERT_TRUE(cancel) << cancel << receiver.texts(QStringLiteral("popup")).join(u'|').toStdString();

    EXPECT_TRUE(receiver.waitGone(control(QStringLiteral("Receiving Songs"), QStringLiteral("main")), 30'000)) << texts();
    expectNothingArrived();
    EXPECT_FALSE(receiver.find(Target("did not arrive").containing())) << "the user's own cancel is no news";
    EXPECT_TRUE(receiver.isRunning());
    EXPECT_TRUE(sender.isRunning());
}

// Both quit and start again: each still knows the other as paired, so the library opens without a
// question, and a song still comes.
TEST_F(NearbyTwoPrograms, BothRestartedKeepTheirPairing)
{
    pairThenQuitReceiver();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(sender_->quit(), std::optional<int>(0));

    JourneyProgram& sender = startSender();
    JourneyProgram& receiver = startReceiver();
    addSenderByAddress(receiver);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(receiver.click(rowContaining(QStringLiteral("Sender"))));
    const Answer tab = receiver.waitFor(Target("Songs").of(QStringLiteral("tab")), 60'000);
    ASSERT_TRUE(tab) << tab << texts() << "\nsender: " << sender.texts().join(u'|').toStdString();
    EXPECT_FALSE(sender.find(Target("Share Once").of(QStringLiteral("widget")).in(QStringLiteral("modal")))) << "a paired device is not asked about";
    ASSERT_TRUE(receiver.click(Target("Songs").of(QStringLiteral("tab"))));
    download(receiver, QStringLiteral("Τρίτο"));
    EXPECT_TRUE(waitArrived(QStringLiteral("Τρίτο"), QStringLiteral("03 Τρίτο.flac"))) << texts();
}

// The receiver comes back with a new certificate under the identifier the sender paired with (its key
// was lost): the sender refuses it at once and says so to its user, and the receiver's page says why.
TEST_F(NearbyTwoPrograms, ADeviceWhoseCertificateWasReplacedIsRefusedAndBothUsersAreTold)
{
    pairThenQuitReceiver();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QDir(home() + QStringLiteral("/.journey-secrets")).removeRecursively());

    JourneyProgram& receiver = startReceiver();
    addSenderByAddress(receiver);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(receiver.click(rowContaining(QStringLiteral("Sender"))));
    const Answer refused = receiver.waitFor(Target("certificate changed").containing(), 20'000);
    EXPECT_TRUE(refused) << refused << texts();
    const Answer told = sender_->waitFor(Target("was refused").containing(), 20'000);
    EXPECT_TRUE(told) << told << sender_->texts().join(u'|').toStdString();
    EXPECT_FALSE(receiver.find(Target("Songs").of(QStringLiteral("tab"))));
}

// The sender's user declines the first browse: the receiver's page says so soon and the question is gone
// from the sender's screen. Chosen again, the device is asked again; shared this time, its songs show.
TEST_F(NearbyTwoPrograms, ADeclinedBrowseIsToldAndAskedAgainWhenTheDeviceIsChosenAgain)
{
    JourneyProgram& sender = startSender({music()}, QStringLiteral("Πρώτο"));
    JourneyProgram& receiver = startReceiver();
    addSenderByAddress(receiver);
    ASSERT_FALSE(HasFatalFailure());

    const Target shareOnce = control(QStringLiteral("Share Once"), QStringLiteral("modal"));
    const Target decline = control(QStringLiteral("Decline"), QStringLiteral("modal"));
    ASSERT_TRUE(receiver.click(rowContaining(QStringLiteral("Sender"))));
    const Answer asked = sender.waitFor(shareOnce, 60'000);
    ASSERT_TRUE(asked) << asked << sender.texts().join(u'|').toStdString();
    ASSERT_TRUE(sender.click(decline));
    EXPECT_TRUE(sender.waitGone(shareOnce));
    const Answer told = receiver.waitFor(Target("did not share its library").containing(), 20'000);
    EXPECT_TRUE(told) << told << texts();
    EXPECT_FALSE(receiver.find(Target("Songs").of(QStringLiteral("tab"))));

    // Chosen again, after another row: a new question, shared once this time.
    ASSERT_TRUE(receiver.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(receiver.click(rowContaining(QStringLiteral("Sender"))));
    const Answer again = sender.waitFor(shareOnce, 60'000);
    ASSERT_TRUE(again) << again << sender.texts().join(u'|').toStdString() << "\nreceiver: " << texts();
    ASSERT_TRUE(sender.click(shareOnce));
    const Answer tab = receiver.waitFor(Target("Songs").of(QStringLiteral("tab")), 60'000);
    ASSERT_TRUE(tab) << tab << texts() << "\nsender: " << sender.texts().join(u'|').toStdString();
    EXPECT_FALSE(receiver.find(Target("did not share its library").containing()));
    ASSERT_TRUE(receiver.click(Target("Songs").of(QStringLiteral("tab"))));
    const Answer listed = receiver.waitFor(Target("Πρώτο").containing().of(QStringLiteral("row")), 60'000);
    EXPECT_TRUE(listed) << listed << texts();
}

// The sender's user turns down the first pairing: the receiver's user is told soon, asks again, and once
// the sender's user pairs, the library opens.
TEST_F(NearbyTwoPrograms, ADeclinedPairingIsToldAndPairsWhenAskedAgain)
{
    JourneyProgram& sender = startSender({music()}, QStringLiteral("Πρώτο"));
    JourneyProgram& receiver = startReceiver();
    addSenderByAddress(receiver);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(receiver.rightClick(rowContaining(QStringLiteral("Sender"))));
    const Target pairWith = Target("Pair with Sender").containing().of(QStringLiteral("action")).in(QStringLiteral("popup"));
    ASSERT_TRUE(receiver.waitFor(pairWith)) << texts(QStringLiteral("popup"));
    ASSERT_TRUE(receiver.click(pairWith));
    ASSERT_TRUE(receiver.waitFor(control(QStringLiteral("Pair"), QStringLiteral("modal"))));
    ASSERT_TRUE(receiver.click(control(QStringLiteral("Pair"), QStringLiteral("modal"))));
    const Answer asked = sender.waitFor(control(QStringLiteral("Pair"), QStringLiteral("modal")), 60'000);
    ASSERT_TRUE(asked) << asked << sender.texts().join(u'|').toStdString();
    ASSERT_TRUE(sender.click(control(QStringLiteral("Cancel"), QStringLiteral("modal"))));
    const Answer told = receiver.waitFor(Target("declined to pair").containing(), 20'000);
    EXPECT_TRUE(told) << told << texts();

    pair(receiver, sender);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(sender.waitGone(control(QStringLiteral("Share Once"), QStringLiteral("modal"))))
        << sender.texts().join(u'|').toStdString();
    // The device's page, opened by the first right click, took the declined pairing for its answer too:
    // chosen again, it asks anew and, paired now, the library opens without a question.
    ASSERT_TRUE(receiver.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(receiver.click(rowContaining(QStringLiteral("Sender"))));
    const Answer tab = receiver.waitFor(Target("Songs").of(QStringLiteral("tab")), 60'000);
    ASSERT_TRUE(tab) << tab << texts() << "\nsender: " << sender.texts().join(u'|').toStdString();
    EXPECT_FALSE(sender.find(control(QStringLiteral("Share Once"), QStringLiteral("modal")))) << "a paired device is not asked about";
}

// The receiver has the sender's library open while it is still empty; the sender's user adds music from
// Home: the open page lists the new songs without being opened again.
TEST_F(NearbyTwoPrograms, AnOpenLibraryShowsSongsAddedOnTheOtherDevice)
{
    JourneyProgram& sender = startSender();
    JourneyProgram& receiver = startReceiver();
    openSendersSongs(receiver, sender);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(receiver.find(Target("Πρώτο").containing().of(QStringLiteral("row"))));

    ASSERT_TRUE(sender.click(Target("Home").of(QStringLiteral("row"))));
    ASSERT_TRUE(sender.waitFor(control(QStringLiteral("Add Music…"))));
    ASSERT_TRUE(sender.click(control(QStringLiteral("Add Music…"))));
    ASSERT_TRUE(sender.waitFor(control(QStringLiteral("Cancel"), QStringLiteral("modal"))));
    ASSERT_TRUE(sender.type(music()));
    ASSERT_TRUE(sender.keys(QStringLiteral("Return")));
    EXPECT_TRUE(sender.waitGone(control(QStringLiteral("Cancel"), QStringLiteral("modal"))));

    const Answer shown = receiver.waitFor(Target("Πρώτο").containing().of(QStringLiteral("row")), 60'000);
    EXPECT_TRUE(shown) << shown << texts();
}

} // namespace
} // namespace Journeys
