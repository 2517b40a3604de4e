// Actions and lookups other programs call on the bus: answered, refused when oversized or too early.
#include "Tolva/Shell/ApplicationBus.h"

#include "TolvaCore/Shell/Intents/IntentActions.h"
#include "TolvaCore/Shell/Intents/IntentEntities.h"

#include "../TolvaCore/SmallLibraryFixture.h"
#include "Support/PrivateSessionBus.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"

#include <QCoreApplication>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace Tolva;

// The actions and lookups as another program reaches them: calls on the program's bus name from a
// connection of its own, answered on this thread (lookups and finding by name on the bus's lookup queue).
class ApplicationBusIntentsTest : public LibraryTesting::SmallLibraryFixture {
protected:
    // One bus daemon serves the whole suite; the connections on it are opened and closed for each
    // test.
    static void SetUpTestSuite() { bus_ = std::make_unique<TestSupport::PrivateSessionBus>(); }
    static void TearDownTestSuite() { bus_.reset(); }

    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so nothing below is built and the test body does not run.
        if (!bus_->isRunning())
            GTEST_SKIP() << "dbus-daemon could not be started";
        // Comes first because the playlists and the actions below are built on the library it sets
        // up.
        SmallLibraryFixture::SetUp();
        const SongList wall{library->lookups().songForId(QStringLiteral("wall"))};
        // Stops here if the song is not in the library, as the playlists would otherwise hold a
        // null entry.
        ASSERT_TRUE(wall.front());
        // "Classic Rock" stands before "Rock" and also contains that word, so a search that took
        // the first partial match would pick the wrong one. "Quiet" is empty for the case of a
        // playlist that is found but cannot be played.
        library->listManager()->setUserPlaylists({std::make_shared<Playlist>(QStringLiteral("Classic Rock"), wall),
                                                  std::make_shared<Playlist>(QStringLiteral("Rock"), wall),
                                                  std::make_shared<Playlist>(QStringLiteral("Quiet"), SongList{})});

        // Stands in for the player: each callback adds a line to played, with the title or name of
        // the item it was handed, so a test sees which item was found and not just that something
        // ran.
        IntentPlayback playback;
        playback.shuffleAll = [this] { played << QStringLiteral("shuffleAll"); };
        playback.playPause = [this] { played << QStringLiteral("playPause"); };
        playback.skipToNext = [this] { played << QStringLiteral("next"); };
        playback.likeCurrentSong = [this] { played << QStringLiteral("like"); };
        playback.playAlbum = [this](const AlbumPtr& album) { played << QStringLiteral("album:") + album->title().value_or(QString()); };
        playback.playArtist = [this](const ArtistPtr& artist) { played << QStringLiteral("artist:") + artist->name().value_or(QString()); };
        playback.playPlaylist = [this](const PlaylistPtr& playlist) { played << QStringLiteral("playlist:") + playlist->name().value_or(QString()); };

        owner = std::make_unique<ApplicationBus>(bus_->connect(QStringLiteral("owner")));
        owner->setActivateHandler([this] { ++activations; });
        // From here on, calls addressed to the program's bus name reach this object.
        ASSERT_EQ(owner->claim(), ApplicationBus::Claim::owned);
        // Until the actions are handed in, calls are answered with NotReady; the last test goes
        // back to that state.
        owner->setIntentActions(std::make_shared<IntentActions>(library, playback));
        caller = std::make_unique<QDBusConnection>(bus_->connect(QStringLiteral("caller")));
    }

    void TearDown() override
    {
        // The objects holding the connections go before disconnectFromBus, because Qt keeps a
        // connection open while something still refers to it. The base fixture is torn down last,
        // as the actions were given its library.
        owner.reset();
        caller.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
        QDBusConnection::disconnectFromBus(QStringLiteral("owner"));
        SmallLibraryFixture::TearDown();
    }

    // A blocking call from another thread, as another process makes it, while this thread answers.
    QDBusMessage call(const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(ApplicationBus::serviceName),
                                                              QString::fromLatin1(ApplicationBus::objectPath),
                                                              QString::fromLatin1(ApplicationBus::interfaceName), method);
        message.setArguments(arguments);
        QDBusMessage reply;
        // Set after reply is written, so this thread leaves its loop only once the answer is
        // there; the join then makes reading reply sound.
        std::atomic<bool> done = false;
        std::thread thread([&] {
            // The time limit turns an unanswered call into an error reply after five seconds,
            // which also ends the loop below.
            reply = caller->call(message, QDBus::Block, 5000);
            done = true;
        });
        while (!done) {
            // Incoming calls are delivered by this thread's event loop. Blocking here instead
            // would leave the caller waiting for an answer that could not be given.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            time.runPending(); // a found item is played on the main thread
        }
        thread.join();
        return reply;
    }

    static std::unique_ptr<TestSupport::PrivateSessionBus> bus_;
    std::unique_ptr<ApplicationBus> owner;
    std::unique_ptr<QDBusConnection> caller;
    QStringList played;
    int activations = 0;
};

std::unique_ptr<TestSupport::PrivateSessionBus> ApplicationBusIntentsTest::bus_;

TEST_F(ApplicationBusIntentsTest, ActionsRunAndOnlyThoseStartingPlaybackBringTheWindowForward)
{
    // Built from title and album artist, the form in which another program would have stored the
    // album.
    const QString homogenic = AlbumEntity::makeIdentifier(QStringLiteral("Homogenic"), QStringLiteral("Björk"));
    // The bus takes a stored identifier or a plain title for an album. "classic" finds "Classic
    // Rock" by part of its name in another case, but "Rock" goes to the playlist of exactly that
    // name. Starting playback of something chosen activates the window; pausing, skipping and
    // liking do not.
    const struct {
        const char* method;
        QVariantList arguments;
        QString played;
        bool activates;
    } cases[] = {
        {"ShuffleAllSongs", {}, QStringLiteral("shuffleAll"), true},
        {"PlayPause", {}, QStringLiteral("playPause"), false},
        {"PlayAlbum", {homogenic}, QStringLiteral("album:Homogenic"), true},
        {"PlayAlbum", {QStringLiteral("Homogenic")}, QStringLiteral("album:Homogenic"), true}, // by title alone
        {"PlayArtist", {QStringLiteral("Björk")}, QStringLiteral("artist:Björk"), true},
        {"PlayPlaylist", {QStringLiteral("Rock")}, QStringLiteral("playlist:Rock"), true},  // the exact name wins
        {"PlayPlaylist", {QStringLiteral("classic")}, QStringLiteral("playlist:Classic Rock"), true},
        {"SkipTrack", {}, QStringLiteral("next"), false},
        {"LikeCurrentSong", {}, QStringLiteral("like"), false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.method);
        // Both records grow with each call, so they are cleared to judge each case alone.
        played.clear();
        activations = 0;
        const QDBusMessage reply = call(QString::fromLatin1(testCase.method), testCase.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // Comparing the whole list also proves that no second action ran.
        EXPECT_EQ(played, QStringList{testCase.played});
        EXPECT_EQ(activations, testCase.activates ? 1 : 0);
    }
}

TEST_F(ApplicationBusIntentsTest, NamesNotFoundAnswerWithTheirErrorAndPlayNothing)
{
    // Artists are matched with their case: "björk" fails although "Björk" is in the library.
    // Playlists are not: "quiet" finds "Quiet", and the message quotes the stored name instead of
    // the one sent.
    const struct {
        const char* method;
        QString argument;
        const char* error;
        QString message;
    } cases[] = {
        // The album artist changed since the identifier was stored: the message names the title only.
        {"PlayAlbum", AlbumEntity::makeIdentifier(QStringLiteral("Homogenic"), QStringLiteral("Someone")),
         "org.tolva.Tolva.Error.AlbumNotFound", QStringLiteral("Couldn't find the album \u201CHomogenic\u201D in your library.")},
        {"PlayArtist", QStringLiteral("björk"), "org.tolva.Tolva.Error.ArtistNotFound",
         QStringLiteral("Couldn't find \u201Cbjörk\u201D in your library.")},
        {"PlayPlaylist", QStringLiteral("Jazz"), "org.tolva.Tolva.Error.PlaylistNotFound",
         QStringLiteral("Couldn't find the playlist \u201CJazz\u201D in your library.")},
        // Found but empty: nothing is handed to the player, so the queue stays as it was.
        {"PlayPlaylist", QStringLiteral("quiet"), "org.tolva.Tolva.Error.PlaylistEmpty",
         QStringLiteral("The playlist \u201CQuiet\u201D has no songs.")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.method);
        const QDBusMessage reply = call(QString::fromLatin1(testCase.method), {testCase.argument});
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QString::fromLatin1(testCase.error));
        EXPECT_EQ(reply.errorMessage(), testCase.message);
    }
    // Never cleared inside the loop, so this covers all the cases together.
    EXPECT_TRUE(played.isEmpty());
    EXPECT_EQ(activations, 0);
}

TEST_F(ApplicationBusIntentsTest, LookupsAnswerWithIdentifiers)
{
    const QString homogenic = AlbumEntity::makeIdentifier(QStringLiteral("Homogenic"), QStringLiteral("Björk"));
    // Lookups by identifier return what exists and drop the rest without an error: "Gone"
    // vanishes, and "björk" or "rock" do not match in the wrong case. Searches are looser: "bjork"
    // finds "Björk" without the accent, and "rock" finds both playlists containing it.
    const struct {
        const char* method;
        QVariant argument;
        QStringList expected;
    } cases[] = {
        {"Albums", QStringList{QStringLiteral("Homogenic"), QStringLiteral("Gone")}, {homogenic}},
        {"SearchAlbums", QStringLiteral("homo"), {homogenic}},
        {"Artists", QStringList{QStringLiteral("Björk"), QStringLiteral("björk")}, {QStringLiteral("Björk")}},
        {"SearchArtists", QStringLiteral("bjork"), {QStringLiteral("Björk")}},
        {"Playlists", QStringList{QStringLiteral("Rock"), QStringLiteral("rock")}, {QStringLiteral("Rock")}},
        {"SearchPlaylists", QStringLiteral("rock"), {QStringLiteral("Classic Rock"), QStringLiteral("Rock")}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.method);
        const QDBusMessage reply = call(QString::fromLatin1(testCase.method),
                                        testCase.argument.isValid() ? QVariantList{testCase.argument} : QVariantList{});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // The order of the results is compared too. A reply without arguments would read as an
        // empty list and fail here.
        EXPECT_EQ(reply.arguments().value(0).toStringList(), testCase.expected);
    }
    for (const char* method : {"SuggestedArtists", "SuggestedPlaylists"})
        EXPECT_FALSE(call(QString::fromLatin1(method)).arguments().value(0).toStringList().isEmpty()) << method;
    // Just an answer is required; unlike the two suggestions above, its list may be empty.
    EXPECT_EQ(call(QStringLiteral("SuggestedAlbums")).type(), QDBusMessage::ReplyMessage);
}

// Another program may hand over anything: an oversized call is refused at once, its error quoting only
// the start of what it sent, and nothing is looked up or played.
TEST_F(ApplicationBusIntentsTest, OversizedArgumentsAreRefusedBeforeAnyWork)
{
    // Many short identifiers: it is their number that goes over the limit.
    QStringList manyIds;
    for (int i = 0; i < 20000; ++i)
        manyIds << QStringLiteral("id%1").arg(i);
    // A single text of 1,048,576 characters, for the limit on length.
    const QString huge(1 << 20, QLatin1Char('x'));
    // Covers too many items, one long item behind a valid one, and a long plain text. A check of
    // the first list element alone would let the second case through.
    const struct {
        const char* method;
        QVariant argument;
    } cases[] = {
        {"Albums", manyIds},
        {"Artists", QStringList{QStringLiteral("Björk"), huge}},
        {"PlayArtist", huge},
        {"PlayAlbum", huge},
        {"SearchPlaylists", huge},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.method);
        const QDBusMessage reply = call(QString::fromLatin1(testCase.method), {testCase.argument});
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        // With about a million characters sent, an answer this short cannot be quoting the whole
        // argument.
        EXPECT_LT(reply.errorMessage().size(), 200);
    }
    EXPECT_TRUE(played.isEmpty());
    // Within the limits the same calls answer as ever.
    EXPECT_EQ(call(QStringLiteral("Artists"), {QStringList{QStringLiteral("Björk")}}).arguments().value(0).toStringList(),
              QStringList{QStringLiteral("Björk")});
}

TEST_F(ApplicationBusIntentsTest, BeforeTheLaunchHandsInTheActionsCallsAreRefused)
{
    // Takes back what SetUp handed in, which gives the state between claiming the name and the end
    // of the launch.
    owner->setIntentActions(nullptr);
    // One action and one lookup, as both depend on the same object.
    for (const char* method : {"PlayPause", "SuggestedArtists"}) {
        const QDBusMessage reply = call(QString::fromLatin1(method));
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.tolva.Tolva.Error.NotReady")) << method;
    }
    EXPECT_TRUE(played.isEmpty());
}

} // namespace
