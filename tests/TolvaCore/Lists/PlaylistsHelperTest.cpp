// Playlist helpers: names count up, deletes and duplicate adds are confirmed, exports use a safe name.
#include "TolvaCore/LibraryTestFixture.h"

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Lists/LibraryListManager.h"
#include "TolvaCore/Lists/PlaylistPrompting.h"
#include "TolvaCore/Lists/PlaylistsHelper.h"
#include "TolvaCore/PlaylistFiles/PlaylistFileReader.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>

using namespace Tolva;

namespace {

// Builds a song in memory only, so the path need not exist. An empty optional leaves that tag
// unset, and the duration is in seconds.
SongPtr song(const QString& path, std::optional<QString> title, std::optional<QString> albumArtist,
             std::optional<QString> artist, double duration)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(path);
    parameters.title = std::move(title);
    parameters.albumArtistName = std::move(albumArtist);
    parameters.artistName = std::move(artist);
    parameters.playbackDuration = duration;
    return std::make_shared<Song>(parameters);
}

TEST(PlaylistsHelperNamesTest, DuplicatesCountUp)
{
    // A trailing number is counted up only to a limit: "Mix 199" becomes "Mix 200", but "Mix 200"
    // counts as a plain name and gets " 2" added. "Mix 007" is read as 7 and loses its zeros. A
    // number too long for 64 bits and one with a minus sign are kept as part of the name, and a
    // missing name falls back to "Playlist".
    const struct {
        std::optional<QString> name;
        QString duplicate;
    } cases[] = {{QStringLiteral("Mix"), QStringLiteral("Mix 2")},
                 {QStringLiteral("Mix 2"), QStringLiteral("Mix 3")},
                 {QStringLiteral("Mix 007"), QStringLiteral("Mix 8")},
                 {QStringLiteral("Mix 199"), QStringLiteral("Mix 200")},
                 {QStringLiteral("Mix 200"), QStringLiteral("Mix 200 2")},
                 {QStringLiteral("Mix 99999999999999999999"), QStringLiteral("Mix 99999999999999999999 2")},
                 {QStringLiteral("Mix -3"), QStringLiteral("Mix -3 2")},
                 {std::nullopt, QStringLiteral("Playlist 2")}};
    for (const auto& c : cases)
        EXPECT_EQ(PlaylistsHelper::duplicateName(c.name), c.duplicate) << c.name.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(PlaylistsHelperExportTest, WritesTitlesArtistsAndPaths)
{
    // The first song has both artists, to show that the album artist wins over "Someone"; the
    // third has only an artist, which is then used. The second has no tags and no known duration,
    // so its file name serves as title and its length is written as -1.
    const SongList songs{song(QStringLiteral("/m/Band/Intro.mp3"), QStringLiteral("Intro"), QStringLiteral("Band"),
                              QStringLiteral("Someone"), 61.9),
                         song(QStringLiteral("/m/Band/untitled.flac"), std::nullopt, std::nullopt, std::nullopt, std::nan("")),
                         song(QStringLiteral("/else/x.mp3"), QStringLiteral("Two\r\nlines"), std::nullopt, QStringLiteral("Solo"), 5)};
    // The format is line based, so a line break inside a title would split the entry; the \r and
    // the \n each become a space, which gives two. 61.9 seconds is cut to 61, not rounded. Paths
    // below /m are written relative to it, others in full.
    EXPECT_EQ(PlaylistsHelper::m3uText(songs, QStringLiteral("/m")),
              QStringLiteral("#EXTM3U\n#EXTINF:61,Intro - Band\nBand/Intro.mp3\n"
                             "#EXTINF:-1,untitled.flac\nBand/untitled.flac\n"
                             "#EXTINF:5,Two  lines - Solo\n/else/x.mp3\n"));
    EXPECT_EQ(PlaylistsHelper::m3uText({}, QStringLiteral("/m")), QStringLiteral("#EXTM3U\n"));
}

// Answers every text prompt with a fixed text (none: cancel).
class ScriptedPrompting final : public PlaylistPrompting {
public:
    std::optional<QString> answer;
    QStringList offered;
    // Replies before returning, so a test can look at the outcome right after the helper's call.
    void askForText(const TextPrompt&, std::function<void(std::optional<QString>)> reply) override { reply(answer); }
    void offerFile(const QString& path) override { offered << path; }
    void showFailure(const QString&) override {}
};

// Keeps the alerts it is asked to show, so a test can press their buttons.
class KeptAlerts final : public AlertPresenting {
public:
    std::vector<AlertDescription> alerts;
    void presentOnTop(const AlertDescription& alert) override { alerts.push_back(alert); }
    // Presses a button of the newest alert by its position; there must be an alert to press, and
    // at throws if the button does not exist.
    void press(std::size_t button)
    {
        // The alert is copied and removed before its action runs, so the action can present
        // another alert without that one being popped in its place.
        const AlertDescription alert = alerts.back();
        alerts.pop_back();
        if (alert.buttons.at(button).action)
            alert.buttons.at(button).action();
    }
};

class PlaylistsHelperTest : public LibraryTesting::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        manager = makeQueueOwner<LibraryListManager>(library);
        helper->setManager(manager, library);
    }

    void TearDown() override
    {
        // Released in the reverse order of SetUp, so the helper goes before the manager it uses,
        // and both before the library. A test may already have let the helper go; resetting it
        // again does nothing.
        helper.reset();
        manager.reset();
        LibraryFixture::TearDown();
    }

    // Runs main-queue work until the condition holds (background work posts back there).
    template <class Condition>
    void runUntil(Condition condition)
    {
        // The pause gives real background threads time to finish, which virtual time alone would
        // not. With 2000 rounds of at least 1 ms, a condition that never holds fails after some
        // two seconds instead of hanging.
        for (int round = 0; round < 2000 && !condition(); ++round) {
            time.runPending();
            QThread::msleep(1);
        }
        // The condition is evaluated once more here, so it must be repeatable and free of side
        // effects.
        ASSERT_TRUE(condition());
    }

    QStringList userNames() const
    {
        QStringList names;
        // A playlist without a name appears as an empty string, so positions still match the
        // manager's list.
        for (const PlaylistPtr& playlist : manager->playlists().user)
            names << playlist->name().value_or(QString());
        return names;
    }

    // Members are initialised in the order they are declared, so both held pointers must come
    // before helper, whose initialiser passes them on. The references are shorthand for the same
    // objects.
    std::shared_ptr<ScriptedPrompting> promptsHeld = std::make_shared<ScriptedPrompting>();
    ScriptedPrompting& prompts = *promptsHeld;
    std::shared_ptr<KeptAlerts> alertsHeld = std::make_shared<KeptAlerts>();
    KeptAlerts& alerts = *alertsHeld;
    std::shared_ptr<LibraryListManager> manager;
    std::shared_ptr<PlaylistsHelper> helper = PlaylistsHelper::make(promptsHeld, alertsHeld);
};

TEST_F(PlaylistsHelperTest, NewPlaylistPromptAnswersWhetherItCreatedOne)
{
    std::vector<bool> answers;
    const auto record = [&](bool created) { answers.push_back(created); };
    // Five prompts follow, one for each answer checked below: cancelled, only spaces, a name with
    // outer spaces, a name too long, and no manager.
    prompts.answer = std::nullopt;
    helper->showNewPlaylistAlert({}, record);
    prompts.answer = QStringLiteral("   ");
    helper->showNewPlaylistAlert({}, record);
    prompts.answer = QStringLiteral(" Road ");
    helper->showNewPlaylistAlert({}, record);
    // 150 characters with a distinct start: cutting to 140 leaves the ten x and 130 y, so a cut at
    // the wrong end would show.
    prompts.answer = QString(10, QLatin1Char('x')) + QString(140, QLatin1Char('y'));
    helper->showNewPlaylistAlert({}, record);
    // Without a manager there is nowhere to put a playlist, so even a usable name is answered with
    // false. The fixture keeps its own pointer, so userNames still works.
    helper->setManager({}, {});
    prompts.answer = QStringLiteral("Nowhere");
    helper->showNewPlaylistAlert({}, record);
    // Spaces alone make no playlist, yet the spaces around " Road " are kept in the stored name.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true, true, false}));
    // A long name keeps its start.
    EXPECT_EQ(userNames(), (QStringList{QStringLiteral(" Road "), QString(10, QLatin1Char('x')) + QString(130, QLatin1Char('y'))}));
    // The limit is 140 characters as a reader counts them. In the third case 139 letters, one
    // accented e and a z make 141 characters in 143 UTF-16 units; only the z is dropped, and the
    // 142 units left are within the limit.
    const struct {
        QString typed;
        QString kept;
    } names[] = {
        {QString(140, QLatin1Char('a')), QString(140, QLatin1Char('a'))},
        {QString(141, QLatin1Char('a')), QString(140, QLatin1Char('a'))},
        // Characters made of several code points count once and are never split.
        {QString(139, QLatin1Char('a')) + QStringLiteral("e\u0301\u0301z"), QString(139, QLatin1Char('a')) + QStringLiteral("e\u0301\u0301")},
        {QStringLiteral("\U0001F3B8 Songs"), QStringLiteral("\U0001F3B8 Songs")},
    };
    for (const auto& name : names)
        EXPECT_EQ(PlaylistsHelper::newPlaylistName(name.typed), name.kept) << name.typed.size();
}

TEST_F(PlaylistsHelperTest, MovesUserPlaylistsAndDeletesThem)
{
    helper->createPlaylist(QStringLiteral("A"), {});
    helper->createPlaylist(QStringLiteral("B"), {});
    const UserPlaylistPtr c = helper->createPlaylist(QStringLiteral("C"), {});
    // Takes the playlist at index 2 and puts it at index 0: A, B, C becomes C, A, B.
    helper->moveUserPlaylist(2, 0);
    helper->moveUserPlaylist(0, 5); // outside: nothing
    EXPECT_EQ(userNames(), (QStringList{"C", "A", "B"}));
    // The copy goes to the end under the next free-standing name, "C 2", and stays when its
    // original is deleted. deletePlaylist acts at once, without a button being pressed.
    helper->duplicatePlaylist(*c);
    helper->deletePlaylist(c);
    EXPECT_EQ(userNames(), (QStringList{"A", "B", "C 2"}));
}

TEST_F(PlaylistsHelperTest, DeletesOnlyAfterConfirmation)
{
    // The name is full of format markers, so a title that filled placeholders inside the user's
    // text would no longer contain it as typed.
    const UserPlaylistPtr mix = helper->createPlaylist(QStringLiteral("100% %1 %@"), {});
    bool handled = false;
    helper->showDeleteAlert(mix, [&] { handled = true; });
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_TRUE(alerts.alerts.back().title.contains(QStringLiteral("100% %1 %@")) ||
                alerts.alerts.back().title.startsWith(QStringLiteral("**")));
    // Button 0 deletes and button 1 cancels. Pressing also removes the alert, so the next one
    // shown is the only one held.
    alerts.press(1); // cancel
    EXPECT_EQ(userNames().size(), 1);
    helper->showDeleteAlert(mix, [&] { handled = true; });
    alerts.press(0);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(userNames().isEmpty());
    helper->showDeleteAlert(mix); // no longer a user playlist: no alert
    EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(PlaylistsHelperTest, AsksBeforeAddingSongsAlreadyThere)
{
    const SongPtr a = song(QStringLiteral("/m/a.mp3"), QStringLiteral("A"), std::nullopt, std::nullopt, 1);
    const SongPtr b = song(QStringLiteral("/m/b.mp3"), QStringLiteral("B"), std::nullopt, std::nullopt, 1);
    const UserPlaylistPtr mix = helper->createPlaylist(QStringLiteral("Mix"), {a});
    const auto count = [&] { return mix->songRefs().size(); };
    // mix holds only a, so b is new and goes in directly, taking the count from 1 to 2.
    helper->add({b}, {mix}); // nothing there yet: no question
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_EQ(count(), 2u);
    // The rounds share one playlist that starts with a and b, so order matters. Cancel leaves 2,
    // skip finds both songs present and also leaves 2, and add all appends both again for 4; run
    // earlier, it would change the counts of the others.
    const std::vector<std::pair<std::size_t, std::size_t>> answers{{2, 2}, {1, 2}, {0, 4}}; // cancel, skip, add all
    for (const auto& [button, expected] : answers) {
        helper->add({a, b}, {mix});
        ASSERT_EQ(alerts.alerts.size(), 1u);
        ASSERT_EQ(alerts.alerts.back().buttons.size(), 3u);
        alerts.press(button);
        EXPECT_EQ(count(), expected) << button;
    }
}

TEST_F(PlaylistsHelperTest, MovingAUtilityListCountsOnlyShownLists)
{
    const SongPtr one = song(QStringLiteral("/m/one.mp3"), QStringLiteral("One"), std::nullopt, std::nullopt, 1);
    // A list without a defaults key is identified by its name in the saved order.
    const auto make = [&](const QString& name, std::optional<VeskKitCore::Defaults::Key> key, bool optional, bool hasSongs) {
        SmartPlaylist::Description description;
        description.name = name;
        description.defaultsKey = std::move(key);
        description.isOptional = optional;
        auto list = std::make_shared<SmartPlaylist>(description, [one, hasSongs](SmartPlaylist&) {
            return hasSongs ? SongList{one} : SongList{};
        });
        // Runs the filler at once, so the list has its songs before it is placed; whether an
        // optional list is shown depends on them.
        list->refreshNow();
        return PlaylistPtr(list);
    };
    manager->setUtilityLists({make(QStringLiteral("History"), DefaultsKey::utilityListRecentPlayed(), false, false),
                              make(QStringLiteral("Recently Added"), DefaultsKey::utilityListRecentAdded(), false, true),
                              make(QStringLiteral("Skipped Songs"), std::nullopt, true, false),
                              make(QStringLiteral("Hidden"), std::nullopt, true, true)});
    // Indexes count shown lists only. Skipped Songs is optional and empty and so is left out,
    // while History is empty but not optional and the list named Hidden has a song, so both are
    // shown. The shown lists are thus History, Recently Added and Hidden, and index 2 means after
    // Hidden. Counting all four would have put History before it.
    helper->moveUtilityList(0, 2);
    QStringList order;
    for (const PlaylistPtr& list : manager->playlists().utility)
        order << *list->name();
    EXPECT_EQ(order, (QStringList{"Recently Added", "Skipped Songs", "Hidden", "History"}));
    // The saved order uses the defaults key where a list has one and its name otherwise. The list
    // that is not shown is saved as well, so it keeps its place.
    EXPECT_EQ(VeskKitCore::Defaults::arrayFor(DefaultsKey::utilityPlaylistOrder()),
              (QVariantList{QStringLiteral("utilityListRecentAdded"), QStringLiteral("Skipped Songs"), QStringLiteral("Hidden"),
                            QStringLiteral("utilityListRecentPlayed")}));
    helper->moveUtilityList(7, 0); // no such shown list
    EXPECT_EQ(manager->playlists().utility.size(), 4u);
}

TEST_F(PlaylistsHelperTest, ExportsUnderOneSafeNameAndOffersTheFile)
{
    // The playlist is never given to the manager; exporting needs only the object itself.
    const auto playlist = std::make_shared<UserPlaylist>(QStringLiteral("../evil/Mix"), SongList{});
    std::optional<QString> written;
    bool done = false;
    helper->exportM3U(*playlist, [&](std::optional<QString> path) {
        written = path;
        done = true;
    });
    // Waits for done rather than for a path, so an export that reports no path fails at the next
    // check instead of running out the wait.
    runUntil([&] { return done; });
    ASSERT_TRUE(written);
    // The leading dots are dropped and each slash becomes an underscore, so the name stays a
    // single file in the temporary folder instead of a path leading out of it.
    EXPECT_EQ(*written, QDir(QDir::tempPath()).filePath(QStringLiteral("_evil_Mix.m3u")));
    EXPECT_EQ(prompts.offered, QStringList{*written});
    QFile file(*written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("#EXTM3U\n"));
    // The file lies in the system's temporary folder, outside the fixture's home, so the test has
    // to remove it itself.
    file.remove();
}

// Names with spaces, "%" and non-ASCII letters go out and come back as the same songs, in order.
TEST_F(PlaylistsHelperTest, ImportsWhatItExports)
{
    const QString music = home.musicFolder();
    // "%41" is the URL escape for A: an import that decoded plain paths would look for "A
    // literal.mp3" and miss the song. The last file lies outside the music folder, so it is
    // exported with its full path.
    const QStringList files{music + QStringLiteral("/Band/Song 100%.mp3"), music + QStringLiteral("/Band/Caf\u00E9 \u97F3.flac"),
                            music + QStringLiteral("/Band/%41 literal.mp3"), QStringLiteral("/elsewhere/Out side.mp3")};
    std::vector<SongRecord> rows;
    for (int i = 0; i < files.size(); ++i) {
        SongRecord row = LibraryTesting::songRow(QStringLiteral("song%1").arg(i), QStringLiteral("Title %1").arg(i));
        // Stored addresses are encoded, with a space as %20 and a percent sign as %25, while the
        // playlist file holds plain paths. The import has to bring the two forms together.
        row.assetURL = QUrl::fromLocalFile(files[i]).toString(QUrl::FullyEncoded);
        rows.push_back(row);
    }
    saveRows(rows);
    bumpVersion();
    SongList songs = library->lookups().cachedDatabaseSongs();
    ASSERT_EQ(songs.size(), 4u);
    // Sorted by title from last to first, the opposite of the order in which the rows were saved,
    // so an import that lost the file's order would be noticed.
    std::sort(songs.begin(), songs.end(), [](const SongPtr& a, const SongPtr& b) { return *a->title() > *b->title(); });

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Road Trip.m3u"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PlaylistsHelper::m3uText(songs, music).toUtf8());
    // Closing flushes the text to disk before the import opens the same path.
    file.close();

    UserPlaylistPtr imported;
    helper->importM3U(path, [&](UserPlaylistPtr playlist) { imported = playlist; });
    runUntil([&] { return imported != nullptr; });
    // The playlist takes its name from the file name without the extension.
    EXPECT_EQ(imported->name(), QStringLiteral("Road Trip"));
    EXPECT_EQ(LibraryTesting::identifiers(imported->songs()), LibraryTesting::identifiers(songs));
    EXPECT_EQ(userNames(), QStringList{QStringLiteral("Road Trip")});
}

// The launch may let the helper go while a file is still being read: the read ends without a playlist, and
// what it hands back to the main thread never reaches the helper that is gone.
TEST_F(PlaylistsHelperTest, AnImportOutlivedByItsHelperMakesNoPlaylist)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Late.m3u"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#EXTM3U\n/nowhere/a.mp3\n");
    file.close();

    // imported is null both before the callback and after an import without a result, so a
    // separate flag has to tell that the callback ran.
    bool done = false;
    UserPlaylistPtr imported;
    helper->importM3U(path, [&](UserPlaylistPtr playlist) {
        imported = playlist;
        done = true;
    });
    // No main-queue work runs between the start of the import and this line, so whatever the read
    // posts there is handled only after the helper is gone.
    helper.reset();
    runUntil([&] { return done; });
    // The caller still gets its callback, with a null playlist, and the manager has gained
    // nothing.
    EXPECT_EQ(imported, nullptr);
    EXPECT_TRUE(userNames().isEmpty());
}

} // namespace
