// A person's first minutes, on the real window, library, importer, player and menu commands: a folder
// is opened on an empty library, its songs fill the list, a row plays, Space pauses, search narrows
// and a file that cannot be read is reported in the window's banner.

#include "Tolva/App/WindowNotices.h"
#include "Tolva/Browse/Lists/LibraryListModel.h"
#include "Tolva/Browse/Lists/SongsPane.h"
#include "Tolva/Shell/MenuActions.h"
#include "Tolva/Shell/MenuBar.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/PlayerBar.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"

#include "Platform/Audio/RecordingAudioOutput.h"
#include "TolvaCore/Shell/CommandLineOpen.h"
#include "TolvaCore/Playback/Actions/PlayActions.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"
#include "TolvaCore/Playback/Queue/QueueSongSource.h"
#include "TolvaModel/Entities/Song.h"
#include "TolvaUI/Views/ContextualMessage.h"
#include "TolvaUI/Views/NoticeStack.h"

#include "../../TolvaCore/Import/ImportTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// Follows one session from a dropped folder to a narrowed search, on a window wired to a real
// library, importer and player, with a recording output in place of a sound device. The drop
// reaches the importer through importFiles, Return reaches the player through play, and Space goes
// through the menu's commands. Import and playback finish in their own time, so the steps wait for
// a condition while events are processed. Each step builds on the one before: the row can play
// because the import filled the list, and the last check needs the player paused earlier. The
// media files are made once and shared through this pointer; tests copy them and leave the
// originals alone.
QTemporaryDir* firstMinutesMedia = nullptr;
// The position gives the file name and track number: the first title becomes 1.flac with track=1.
// Two of the three contain "morning", which the search step counts on.
const QStringList firstMinutesTitles{QStringLiteral("Morning Light"), QStringLiteral("Evening Tide"), QStringLiteral("Morning Rain")};

// Wires the window by hand. The closures for play and perform hold weak pointers, so the window
// does not keep the player or the menu actions alive.
class FirstMinutesTest : public ImportTesting::ImportFixture {
protected:
    // Made once, before any thread of the suite starts.
    static void SetUpTestSuite()
    {
        // Held by pointer so that the folder is deleted when the suite is torn down, not at some
        // point during the program's exit.
        firstMinutesMedia = new QTemporaryDir;
        for (int index = 0; index < firstMinutesTitles.size(); ++index)
            ImportTesting::makeMedia(firstMinutesMedia->path() + QStringLiteral("/%1.flac").arg(index + 1),
                                     {QStringLiteral("title=") + firstMinutesTitles[index], QStringLiteral("artist=The Dawn"),
                                      QStringLiteral("album=Days"), QStringLiteral("track=%1").arg(index + 1)});
    }
    static void TearDownTestSuite()
    {
        delete firstMinutesMedia;
        firstMinutesMedia = nullptr;
    }

    void SetUp() override
    {
        // Comes first, because the queue, the player and the services below are built on the base
        // fixture's library and importer.
        ImportFixture::SetUp();
        auto queue = Queue::create(Queue::Options{QueueSongSource::library(LibraryHolder::of(library)), {}, false});
        player = HybridPlayer::create(
            HybridPlayer::Options{queue, std::make_unique<Platform::RecordingAudioOutput>(), false, library});
        MenuActions::Services menuServices;
        menuServices.library = library;
        menuServices.player = player;
        actions = std::make_shared<MenuActions>(std::move(menuServices));

        WindowServices services;
        services.library = library;
        // The list passes all its songs and the row to start at; what is played is the part from
        // that row on. With three songs and start 1, the second and third are passed.
        services.play = [weak = std::weak_ptr<HybridPlayer>(player)](const SongList& songs, std::size_t start) {
            PlayActions(weak).play(SongList(songs.begin() + static_cast<std::ptrdiff_t>(start), songs.end()),
                                   PlayActions::PlayWhen::now, false);
        };
        services.perform = [weak = std::weak_ptr<MenuActions>(actions)](MenuCommand command) {
            // The lock keeps the actions alive for the length of the call; once they are gone, the
            // command does nothing.
            if (const auto living = weak.lock())
                living->perform(command);
        };
        // Captures the fixture itself, which is sound because TearDown destroys the window before
        // the fixture goes.
        services.importFiles = [this](const QStringList& paths) {
            CommandLineOpen::open(CommandLineOpen::classify(paths), importer, library,
                                  [this](const LocalFileImporter::Summary&) { importFinished = true; });
        };
        window = std::make_unique<MainWindow>(services, player);
        // Connected before anything is imported or played, so that no failure is missed. The
        // library's events are passed along with the player's.
        notices = std::make_unique<WindowNotices>(*window->noticeStack(), heard.events(), &player->events(), &library->events());
        menuBar = std::make_unique<MenuBar>(window->menuBar(), actions);
        window->resize(1100, 720);
        window->show();
        window->activateWindow();
        // Key presses reach a focused widget only in an active window. If this check fails, the
        // test body is skipped but TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // A first start opens on Artists; these minutes are spent in Songs.
        window->regularLayout()->content()->select(QStringLiteral("Songs"));
    }

    void TearDown() override
    {
        // Taken down from the outside in: the menu bar and the notices use parts of the window, so
        // they go before it, and the player is stopped once no window follows it.
        menuBar.reset();
        notices.reset();
        window.reset();
        // The player is missing if SetUp stopped before making it.
        if (player)
            player->stop();
        actions.reset();
        player.reset();
        ImportFixture::TearDown();
    }

    SongsPane* songs() const { return window->regularLayout()->content()->songsPane(); }
    QStringList shownTitles() const
    {
        QStringList titles;
        for (int row = 0; row < songs()->model()->rowCount(); ++row)
            titles << songs()->model()->index(row).data().toString();
        // Sorted, so that the checks do not depend on the order in which the list shows its songs.
        titles.sort();
        return titles;
    }
    // Returns as soon as the condition holds, and false if it still does not after 30 seconds.
    bool waitFor(const std::function<bool()>& condition)
    {
        return TestSupport::processEventsUntil(condition, std::chrono::seconds(30));
    }

    std::shared_ptr<HybridPlayer> player;
    std::shared_ptr<MenuActions> actions;
    std::unique_ptr<MainWindow> window;
    TestSupport::HeardNotices heard;
    std::unique_ptr<WindowNotices> notices;
    std::unique_ptr<MenuBar> menuBar;
    // Set by the importer's callback and not cleared again, so within a test it tells of the first
    // import only.
    bool importFinished = false;
};

TEST_F(FirstMinutesTest, AFolderDroppedOnAnEmptyLibraryFillsTheSongsListAndPlays)
{
    const QString folder = incoming + QStringLiteral("/Days");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int index = 1; index <= firstMinutesTitles.size(); ++index) {
        const QString name = QStringLiteral("/%1.flac").arg(index);
        ASSERT_TRUE(QFile::copy(firstMinutesMedia->path() + name, folder + name)) << "ffmpeg made no " << name.toStdString();
    }
    // Begins with the FLAC marker but has no valid stream behind it, so it looks like a song and
    // cannot be read. 22 is the length of the text.
    ImportTesting::writeBytes(folder + QStringLiteral("/broken.flac"), QByteArray("fLaC but nothing after", 22));
    EXPECT_EQ(songs()->model()->rowCount(), 0);

    window->regularLayout()->importDropped({QUrl::fromLocalFile(folder), QUrl(QStringLiteral("https://example.com/a.mp3"))});
    // Both conditions are needed, since the summary and the list's rows need not arrive together.
    // Four files lie in the folder, and three rows mean the broken one was left out.
    ASSERT_TRUE(waitFor([&] { return importFinished && songs()->model()->rowCount() == 3; }));
    EXPECT_EQ(shownTitles(), (QStringList{"Evening Tide", "Morning Light", "Morning Rain"}));
    // In place: the files stay where they were.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/1.flac")));
    // The refused address and the unreadable file are both in the banners.
    const auto bannersMention = [&](const QString& text) {
        // Title and body are searched together, because the name may stand in either.
        for (ContextualMessage* banner : window->noticeStack()->banners())
            if ((banner->titleLabel()->text() + banner->bodyLabel()->text()).contains(text))
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor([&] { return bannersMention(QStringLiteral("broken.flac")); }));
    EXPECT_TRUE(bannersMention(QStringLiteral("https://example.com/a.mp3")));

    // Return on a row plays it; the player bar names it.
    QAbstractItemView* table = songs()->list();
    table->setFocus();
    // The row is looked up by title instead of assumed; -1 means it is absent, and the check below
    // then stops the test before a key is pressed on nothing.
    const int row = [&] {
        for (int index = 0; index < songs()->model()->rowCount(); ++index)
            if (songs()->model()->index(index).data().toString() == QStringLiteral("Evening Tide"))
                return index;
        return -1;
    }();
    ASSERT_GE(row, 0);
    table->setCurrentIndex(songs()->model()->index(row));
    QTest::keyClick(table, Qt::Key_Return);
    // A current song alone is not enough, as it can be set before the sound starts.
    ASSERT_TRUE(waitFor([&] { return player->currentSong() && player->state() == PlaybackState::playing; }));
    EXPECT_EQ(player->currentSong()->title(), QStringLiteral("Evening Tide"));
    ASSERT_TRUE(waitFor([&] { return window->regularLayout()->playerBar()->nowPlayingText().startsWith(QStringLiteral("Evening Tide")); }));

    // Space pauses through the menu's command.
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return player->state() == PlaybackState::paused; }));

    // Typing in search narrows the list.
    songs()->searchField()->setFocus();
    // Typed in lower case: it has to match "Morning Light" and "Morning Rain" and drop "Evening
    // Tide".
    QTest::keyClicks(songs()->searchField(), QStringLiteral("morning"));
    ASSERT_TRUE(waitFor([&] { return songs()->model()->rowCount() == 2; }));
    EXPECT_EQ(shownTitles(), (QStringList{"Morning Light", "Morning Rain"}));
    // Space typed there is text: the player stays paused.
    QTest::keyClick(songs()->searchField(), Qt::Key_Space);
    // No change is expected, so there is no condition to wait for; 50 ms of events give a wrongly
    // handled Space the time to resume the player.
    QTest::qWait(50);
    EXPECT_EQ(player->state(), PlaybackState::paused);
}

} // namespace
