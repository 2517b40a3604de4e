// The library object: opened in its folder, a damaged file set aside with snapshots offered, its parts in order.
#include "LibraryTestFixture.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "Support/DamagedDatabase.h"
#include "Support/SyntheticLibrary.h"

#include "TolvaCore/Library/Reading/SavedGroupNames.h"

#include "TolvaKernel/LibraryDatabase/SongChangeStamp.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/EntityRoles.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Library/EntityStrings.h"

#include "TolvaCore/Library/LibraryInternals.h"
#include "TolvaCore/Library/LibraryStateForTests.h"
#include "VeskKitCore/Defaults/Defaults.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <future>
#include <latch>
#include <vector>

#include <sys/stat.h>

using namespace Tolva;
using namespace LibraryTesting;

static_assert(Tolva::LibrarySpec<Tolva::Library>, "the library object plays the library role");

namespace {

// A validation service that records what the library asks of it.
class RecordingValidation final : public LibraryValidating {
public:
    explicit RecordingValidation(Outcome outcome) : outcome_(outcome) {}
    void updateExpectations(Library&) override { ++expectationUpdates; }
    Result validate(Library&) override
    {
        ++validations;
        return {outcome_, {QStringLiteral("songs")}};
    }

    std::atomic<int> validations{0};
    int expectationUpdates = 0;

private:
    Outcome outcome_;
};

// A list manager that keeps nothing and counts the times its dynamic lists were asked for; its
// operations run as they are added.
class CountingListManager final : public LibraryListManaging {
public:
    LibraryPlaylistGroups playlists() const override { return {}; }
    void setUserPlaylists(PlaylistList) override {}
    void appendUserPlaylists(const PlaylistList&) override {}
    LibraryDynamicLists lists() const override { return {}; }
    void buildLists() override {}
    void updateDynamicLists() override { ++dynamicListUpdates; }
    void refreshSmartPlaylistSongs() override {}
    void refreshSystemLibraryPlaylists() override {}
    void notifyPlaylistsUpdated(bool) override {}
    void addUpdateOperation(std::function<void()> operation) override { operation(); }

    std::atomic<int> dynamicListUpdates{0};
};

// An update helper that counts the passes it is asked for and runs none.
class CountingUpdateHelper final : public LibraryUpdateHelping {
public:
    void setFinalContainerReady(std::function<void(const LibraryUpdateContainer&)>) override {}
    void startMonitoringIfEnabled() override {}
    void stopMonitoringIfActive() override {}
    void updateLibrary() override { ++passes; }
    UserRequests userRequests() const override { return {}; }
    void setUserRequests(const UserRequests&) override {}
    void reportPhaseProgress(LibraryUpdatePhase, double) override {}
    void resetAfterUpdate() override {}

    std::atomic<int> passes{0};
};

// Libraries on their own database file, made with the neighbours a test composes.
class LibraryObjectTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Work the launch queued (validation, playlist loading) finishes before the home goes.
        for (int round = 0; library && round < 4; ++round) {
            drainLibraryQueues(*library);
            time.runPending();
        }
        library.reset();
    }

    QString databasePath() const { return home.path() + QStringLiteral("/library/Tolva Library.sqlite"); }

    // The library once the launch's opening of its database has run.
    std::shared_ptr<Library> makeLibrary(const QString& path)
    {
        auto made = Library::create(LibraryConfiguration{LibraryDatabase::Location::onDisk(path), false, false, {}}, neighbours);
        made->waitForQueuedWrites();
        return made;
    }

    // The database as a worker thread sees it: a worker may wait for the opening, the main thread never.
    static std::shared_ptr<LibraryDatabase> databaseFromWorker(Library& library)
    {
        return std::async(std::launch::async, [&] { return library.database(); }).get();
    }

    // Each build of an index an upgrade left queues the next behind whatever waits on the queue by then,
    // holding the library while it runs.
    void finishWaitingIndexes(const LibraryDatabase& database)
    {
        for (int turn = 0; turn < 100 && database.hasDeferredWork(); ++turn) {
            settle();
            drainLibraryQueues(*library);
        }
    }

    // The library let go as a quit does, then a testing library of the same file.
    void launchTestingLibraryOnDisk()
    {
        if (library) {
            drainLibraryQueues(*library);
            library.reset();
        }
        library = Library::makeForTesting({}, LibraryDatabase::Location::onDisk(databasePath()));
    }

    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void overwrite(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    struct DamagedCopy {
        const char* what;
        QByteArray bytes;
    };
    // What a test puts in place of a saved copy (`whole`): one saved before a later write, `whole` cut
    // short, and `whole` with the first run of `text` (in UTF-16, as copies keep folds) turned into
    // `changed`, of the same length; none where `whole` holds no such run.
    static std::vector<DamagedCopy> damagedCopies(const QByteArray& before, const QByteArray& whole, const QString& text,
                                                  const QString& changed)
    {
        const auto bytes = [](const QString& from) { return QByteArray(reinterpret_cast<const char*>(from.utf16()), from.size() * 2); };
        const qsizetype at = whole.indexOf(bytes(text));
        if (at < 0 || text.size() != changed.size())
            return {};
        QByteArray damaged = whole;
        damaged.replace(at, text.size() * 2, bytes(changed));
        return {{"stale", before}, {"cut short", whole.left(whole.size() - 8)}, {"a text changed", damaged}};
    }

    // The library files set aside as damaged, their logs left out.
    QStringList setAsideFiles() const
    {
        const QDir folder = QFileInfo(databasePath()).absoluteDir();
        QStringList files;
        for (const QString& name : folder.entryList({QFileInfo(databasePath()).fileName() + QStringLiteral(".damaged-*")}, QDir::Files))
            if (!name.endsWith(QStringLiteral("-wal")) && !name.endsWith(QStringLiteral("-shm")))
                files << folder.filePath(name);
        return files;
    }

    // Counts the offers of the snapshots the libraries it follows make, while it lives.
    struct OfferCount {
        void follow(Library& library)
        {
            QObject::connect(&library.events(), &LibraryEvents::fileUnreadable, &receiver, [this] { ++offered; });
        }
        int offered = 0;
        QObject receiver;
    };

    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            library->waitForQueuedWrites();
            time.runPending();
        }
    }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    LibraryNeighbourFactories neighbours; // what the tests' libraries are made with
    std::shared_ptr<Library> library;
};

// The second stage is handed the library under construction, and nothing but its owners keeps a library:
// the newest one made goes once they let go, while an older one still held stays.
TEST_F(LibraryObjectTest, ALibraryGoesOnceItsLastOwnerLetsGo)
{
    struct Case {
        const char* what;
        std::function<std::shared_ptr<Library>()> make;
    };
    const std::vector<Case> cases{
        {"as the launch makes it", [&] { return makeLibrary(databasePath()); }},
        {"for testing", [&] { return Library::makeForTesting({}, std::nullopt, neighbours); }},
    };
    const Library* seenFromSecondStage = nullptr;
    neighbours.listManager = [&](Library& made, SystemLibraryUpdating&) {
        seenFromSecondStage = &made;
        return std::shared_ptr<LibraryListManaging>();
    };
    const auto close = [&](std::shared_ptr<Library>& owner) {
        drainLibraryQueues(*owner);
        time.runPending();
        drainLibraryQueues(*owner);
        owner.reset();
        VeskKitCore::waitForBackgroundWork();
        time.runPending();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto older = Library::makeForTesting({}, std::nullopt, neighbours);
        auto newest = c.make();
        EXPECT_EQ(seenFromSecondStage, newest.get());
        EXPECT_TRUE(newest->didFinishCommonInit());
        const std::weak_ptr<Library> watchedOlder = older;
        const std::weak_ptr<Library> watchedNewest = newest;

        close(newest);
        EXPECT_TRUE(watchedNewest.expired());
        EXPECT_FALSE(watchedOlder.expired());
        close(older);
        EXPECT_TRUE(watchedOlder.expired());
    }
}

// The parts made before the library (the queue's songs, artwork, subscriptions) find it through the
// launch's holder, already while its second stage runs, and none once it is gone.
TEST_F(LibraryObjectTest, TheLaunchsHolderHasTheLibraryFromItsSecondStageOn)
{
    const auto holder = std::make_shared<LibraryHolder>();
    EXPECT_FALSE(holder->library());
    Library* seenFromSecondStage = nullptr;
    neighbours.listManager = [&](Library&, SystemLibraryUpdating&) {
        seenFromSecondStage = holder->library().get();
        return std::shared_ptr<LibraryListManaging>();
    };
    library = Library::create(LibraryConfiguration{LibraryDatabase::Location::onDisk(databasePath()), false, false, {}}, neighbours, holder);
    library->waitForQueuedWrites();
    EXPECT_EQ(seenFromSecondStage, library.get());
    EXPECT_EQ(holder->library().get(), library.get());

    for (int round = 0; round < 4; ++round) {
        drainLibraryQueues(*library);
        time.runPending();
    }
    library.reset();
    EXPECT_FALSE(holder->library());
}

TEST_F(LibraryObjectTest, TheDefaultLibraryOpensTheFileInTheApplicationSupportFolder)
{
    library = Library::create(false);
    library->waitForQueuedWrites();
    ASSERT_TRUE(library->database());
    EXPECT_EQ(library->database()->location().path(), home.dataFolder() + QStringLiteral("/Tolva Library.sqlite"));
}

TEST_F(LibraryObjectTest, ADamagedLibraryFileIsSetAsideAndTheSnapshotsOffered)
{
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    ASSERT_TRUE(TestSupport::writeFilledDatabase(databasePath()));
    ASSERT_TRUE(TestSupport::cutMidPage(databasePath()));
    const QByteArray damaged = bytesOf(databasePath());

    OfferCount offers;
    library = makeLibrary(databasePath());
    offers.follow(*library);
    time.runPending();
    EXPECT_EQ(offers.offered, 1);

    // The damaged file is kept byte for byte; the library starts again beside it.
    const QStringList aside = setAsideFiles();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(bytesOf(aside.front()), damaged);
    ASSERT_NE(library->database(), nullptr);
    EXPECT_EQ(library->lookups().totalSongCount(), 0);

    // The next launch finds a sound file and asks nothing.
    drainLibraryQueues(*library);
    library = makeLibrary(databasePath());
    offers.follow(*library);
    time.runPending();
    EXPECT_EQ(offers.offered, 1);
}

TEST_F(LibraryObjectTest, ALibraryFileFoundDamagedAfterItOpenedIsSetAsideAsFoundAndTheSnapshotsOffered)
{
    // A library the program has opened before, whose pages past the schema are overwritten since: the
    // opening reads only what it needs, so the library opens; the read of every page that follows finds
    // the damage.
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    TestSupport::createLibraryDatabase(databasePath(), 9, [](SQLite::Database& db) {
        TestSupport::insertSongRecords(db, TestSupport::syntheticSongRecords(3000));
    });
    library = makeLibrary(databasePath());
    settle();
    // The first launch ends whole: its check of every page, then the work an upgrade left for after it.
    Tolva::libraryContext(*library).waitForFileCheck();
    drainLibraryQueues(*library);
    library.reset();
    ASSERT_TRUE(TestSupport::overwriteMiddlePages(databasePath()));
    const QByteArray damaged = bytesOf(databasePath());

    OfferCount offers;
    library = makeLibrary(databasePath());
    offers.follow(*library);
    settle();
    Tolva::libraryContext(*library).waitForFileCheck();
    settle();
    EXPECT_EQ(offers.offered, 1);

    // The file is kept byte for byte, though the library had it open; the library starts again beside it.
    const QStringList aside = setAsideFiles();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(bytesOf(aside.front()), damaged);
    ASSERT_NE(databaseFromWorker(*library), nullptr);
    EXPECT_EQ(library->lookups().totalSongCount(), 0);
}

// An upgrade over songs leaves its indexes for later: the library builds them once it is loaded, and a
// song it stores meanwhile goes between two builds and is kept.
TEST_F(LibraryObjectTest, AnUpgradedLibraryBuildsTheIndexesItsOpenLeftOnceLoaded)
{
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    TestSupport::createLibraryDatabase(databasePath(), 9, [](SQLite::Database& db) {
        TestSupport::insertSongRecords(db, TestSupport::syntheticSongRecords(500));
    });
    library = makeLibrary(databasePath());
    const auto database = databaseFromWorker(*library);
    ASSERT_NE(database, nullptr);
    const auto added = TestSupport::syntheticSongRecords(1, 77).front();
    library->runOnDatabaseQueue([database, added] {
        database->write("add", [&](SQLite::Database& db) { TestSupport::insertSongRecords(db, {added}); });
    });
    finishWaitingIndexes(*database);

    EXPECT_FALSE(database->hasDeferredWork());
    EXPECT_TRUE(database->lookups().songExists(added.id));
}

// Another connection holding the file past the busy timeout (a backup's copy, a second instance) only
// delays what an upgrade left: it is done once the file is free again, not left to the next launch.
TEST_F(LibraryObjectTest, WorkAnUpgradeLeftWaitsOutALockedFile)
{
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    TestSupport::createLibraryDatabase(databasePath(), 9, [](SQLite::Database& db) {
        TestSupport::insertSongRecords(db, TestSupport::syntheticSongRecords(200));
    });
    library = makeLibrary(databasePath());
    const auto database = databaseFromWorker(*library);
    ASSERT_NE(database, nullptr);
    ASSERT_TRUE(database->hasDeferredWork());
    {
        SQLite::Database other(databasePath().toStdString(), SQLite::OPEN_READWRITE);
        other.exec("BEGIN IMMEDIATE");
        settle(); // the first step waits out the busy timeout and fails
        EXPECT_TRUE(database->hasDeferredWork());
        other.exec("ROLLBACK");
    }
    time.advanceSeconds(1);
    finishWaitingIndexes(*database);

    EXPECT_FALSE(database->hasDeferredWork());
}

// A library let go while the work its upgrade left is under way ends without it (a step under way stops,
// storing nothing), and the next opening of the file finishes the work with every song kept.
TEST_F(LibraryObjectTest, ALibraryLetGoDuringItsUpgradeWorkLeavesTheRestToTheNextOpening)
{
    constexpr int songCount = 6000;
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    TestSupport::createLibraryDatabase(databasePath(), 9, [](SQLite::Database& db) {
        TestSupport::insertSongRecords(db, TestSupport::syntheticSongRecords(songCount));
    });
    library = makeLibrary(databasePath());
    settle();
    // The work starts once the file is found sound.
    Tolva::libraryContext(*library).waitForFileCheck();
    // What else the launch set off, which holds the library while it runs, is over.
    library->search().waitForPreparation();
    library->updateOperations().drain();
    VeskKitCore::waitForBackgroundWork();
    const std::weak_ptr<Library> made = library;
    const std::weak_ptr<LibraryDatabase> database = databaseFromWorker(*library);
    ASSERT_TRUE(database.lock()->hasDeferredWork());
    library.reset();
    // Gone at once: no step held it, and the one under way stopped before its end went on.
    EXPECT_TRUE(made.expired());
    EXPECT_TRUE(database.expired());

    library = makeLibrary(databasePath());
    const auto reopened = databaseFromWorker(*library);
    ASSERT_NE(reopened, nullptr);
    finishWaitingIndexes(*reopened);
    EXPECT_FALSE(reopened->hasDeferredWork());
    EXPECT_EQ(library->lookups().totalSongCount(), songCount);
    reopened->read("integrity", [](SQLite::Database& db) {
        EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    });
}

// A library closed as the program closes one (its queues finished, its owner letting go) leaves
// nothing it made alive: its database, its songs, the lists' views and the search it prepared.
TEST_F(LibraryObjectTest, AClosedLibraryLeavesNothingItMadeAlive)
{
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    TestSupport::createLibraryDatabase(databasePath(), 9, [](SQLite::Database& db) {
        TestSupport::insertSongRecords(db, TestSupport::syntheticSongRecords(300));
    });
    library = makeLibrary(databasePath());
    settle();
    drainLibraryQueues(*library);
    finishWaitingIndexes(*databaseFromWorker(*library));
    const std::weak_ptr<Library> made = library;
    const std::weak_ptr<LibraryDatabase> database = library->database();
    std::weak_ptr<const SectionedLibraryView> view;
    std::weak_ptr<Song> song;
    std::weak_ptr<Album> album;
    {
        const auto songs = library->browsing().sectionedViewFor(LibrarySection::songs);
        ASSERT_TRUE(songs);
        ASSERT_EQ(songs->totalCount(), 300);
        view = songs;
        const auto first = std::find_if(songs->sectionIDs().begin(), songs->sectionIDs().end(),
                                        [](const QStringList& section) { return !section.isEmpty(); });
        const int section = static_cast<int>(first - songs->sectionIDs().begin());
        song = std::dynamic_pointer_cast<Song>(songs->itemAt({section, 0}));
        ASSERT_FALSE(song.expired());
        album = song.lock()->album();
        library->search().prepareSearch();
        EXPECT_FALSE(library->search().searchSongs(QStringLiteral("a")).identifiers().empty());
    }

    drainLibraryQueues(*library);
    library.reset();
    VeskKitCore::waitForBackgroundWork();
    time.runPending();

    EXPECT_TRUE(made.expired());
    EXPECT_TRUE(database.expired());
    EXPECT_TRUE(view.expired());
    EXPECT_TRUE(song.expired());
    EXPECT_TRUE(album.expired());
}

TEST_F(LibraryObjectTest, ADatabaseThatCannotBeOpenedIsTriedAgainOnTheNextUse)
{
    const QString blocker = home.path() + QStringLiteral("/library");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // a file where the folder should be
    file.close();
    library = makeLibrary(databasePath());
    EXPECT_EQ(library->database(), nullptr);
    EXPECT_EQ(library->lookups().totalSongCount(), 0);

    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir().mkpath(blocker));
    EXPECT_NE(databaseFromWorker(*library), nullptr);
    EXPECT_NE(library->database(), nullptr);
}

TEST_F(LibraryObjectTest, LaunchTasksStartedBeforeTheDatabaseOpensStillRun)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    library = Library::create(LibraryConfiguration{LibraryDatabase::Location::onDisk(databasePath()), false, false, {}});
    library->runOnDatabaseQueue([released] { released.wait(); });
    ASSERT_EQ(library->database(), nullptr);
    library->launchTasks().runSoundCheckGainRemediation();
    release.set_value();
    VeskKitCore::waitForBackgroundWork();
    settle();
    VeskKitCore::waitForBackgroundWork();
    EXPECT_TRUE(library->database()->maintenance().metaValueForKey(
        QString::fromLatin1(LibraryLaunchTasks::soundCheckGainRemediationSentinel)));
}

TEST_F(LibraryObjectTest, LaunchTasksWaitUntilTheLibraryHasLoaded)
{
    library = makeLibrary(databasePath());
    library->launchTasks().runSoundCheckGainRemediation();
    // The database is open and its playlists read, but the main queue has not taken them: not loaded.
    library->waitForQueuedWrites();
    VeskKitCore::waitForBackgroundWork();
    const QString sentinel = QString::fromLatin1(LibraryLaunchTasks::soundCheckGainRemediationSentinel);
    EXPECT_FALSE(library->launchTasks().lastOutcome(LibraryLaunchTasks::soundCheckGainRemediationSentinel));
    EXPECT_FALSE(library->database()->maintenance().metaValueForKey(sentinel));

    settle();
    VeskKitCore::waitForBackgroundWork();
    EXPECT_TRUE(library->launchTasks().lastOutcome(LibraryLaunchTasks::soundCheckGainRemediationSentinel));
    EXPECT_TRUE(library->database()->maintenance().metaValueForKey(sentinel));
}

TEST_F(LibraryObjectTest, TheDynamicListsAreFirstAnsweredOnceTheLibraryHasLoaded)
{
    auto lists = std::make_shared<CountingListManager>();
    neighbours.listManager = [lists](Library&, SystemLibraryUpdating&) { return lists; };
    library = makeLibrary(databasePath());
    library->waitForQueuedWrites();
    EXPECT_EQ(lists->dynamicListUpdates, 0) << "the main queue has not taken the stored playlists yet";
    settle();
    EXPECT_GE(lists->dynamicListUpdates, 1);
}

// A launch that imports holds the passes over every song until the import ends; then each of them
// runs, once: the folder pass, the validation, the smart lists' first answers and the one-shot tasks.
TEST_F(LibraryObjectTest, LaunchPassesWaitForAHeldImportAndEveryOneRunsAfter)
{
    VeskKitCore::Defaults::setBool(false, VeskKitCore::Defaults::Key(QStringLiteral("didSeedMockLibrary")));
    auto lists = std::make_shared<CountingListManager>();
    auto validation = std::make_shared<RecordingValidation>(LibraryValidating::Outcome::valid);
    auto updater = std::make_shared<CountingUpdateHelper>();
    neighbours.listManager = [lists](Library&, SystemLibraryUpdating&) { return lists; };
    neighbours.validation = [validation] { return validation; };
    neighbours.updateHelper = [updater](Library&, SystemLibraryUpdating&) { return updater; };
    library = Library::create(LibraryConfiguration{LibraryDatabase::Location::onDisk(databasePath()), false, false, {}}, neighbours);
    // As the launch does, before the main queue's first turn.
    auto hold = library->holdLaunchWork();
    auto secondHold = library->holdLaunchWork();
    library->launchTasks().runSoundCheckGainRemediation();
    bool loaded = false;
    library->whenLoaded([&] { loaded = true; });
    const auto settleAll = [&] {
        for (int round = 0; round < 3; ++round) {
            settle();
            VeskKitCore::waitForBackgroundWork();
        }
        settle();
    };
    settleAll();
    ASSERT_TRUE(loaded) << "the window can use the library while the import runs";
    const auto ran = [&] {
        return std::tuple(updater->passes.load(), validation->validations.load(), lists->dynamicListUpdates.load(),
                          library->launchTasks().lastOutcome(LibraryLaunchTasks::soundCheckGainRemediationSentinel).has_value());
    };
    EXPECT_EQ(ran(), std::tuple(0, 0, 0, false));
    // A hold let go on another thread, with another still kept: nothing runs yet.
    std::async(std::launch::async, [&] { hold.reset(); }).get();
    settleAll();
    EXPECT_EQ(ran(), std::tuple(0, 0, 0, false));
    secondHold.reset();
    settleAll();
    EXPECT_EQ(updater->passes.load(), 1);
    EXPECT_EQ(validation->validations.load(), 1);
    EXPECT_GE(lists->dynamicListUpdates.load(), 1);
    EXPECT_TRUE(library->launchTasks().lastOutcome(LibraryLaunchTasks::soundCheckGainRemediationSentinel));
}

// A launch import writes after the search's saved copy was mapped: once the held passes run, the
// search finds the imported songs as well as those the copy held, and nothing else.
TEST_F(LibraryObjectTest, ASearchAfterAHeldLaunchImportFindsTheImportedAndTheSavedSongs)
{
    const auto store = [&](const std::vector<SongRecord>& rows) {
        onDatabaseQueue(*library, [&] { library->database()->writes().saveSongRecords(rows); });
        QSet<QString> ids;
        for (const SongRecord& row : rows)
            ids.insert(row.id);
        library->changes().noteChange(LibraryChangePayload::ChangeKind::songsAdded, ids);
    };
    const auto found = [&](const QString& text) {
        return std::async(std::launch::async, [&] { return identifiers(library->search().searchSongs(text).all()); }).get();
    };
    const auto launch = [&] {
        if (library) {
            drainLibraryQueues(*library);
            library.reset();
        }
        library = Library::create(LibraryConfiguration{LibraryDatabase::Location::onDisk(databasePath()), false, false, {}});
    };
    const QString savedCopy = databasePath() + QStringLiteral(".titles");
    launch();
    settle();
    store({songRow(QStringLiteral("a.mp3"), QStringLiteral("Alpha one")), songRow(QStringLiteral("b.mp3"), QStringLiteral("Beta two"))});
    // The next launch prepares the search from every song and keeps its copy beside the library.
    launch();
    settle();
    drainLibraryQueues(*library);
    ASSERT_TRUE(QFile::exists(savedCopy));
    const QByteArray copy = bytesOf(savedCopy);

    // The one after imports while its passes wait.
    launch();
    auto hold = library->holdLaunchWork();
    settle();
    library->search().waitForPreparation();
    store({songRow(QStringLiteral("c.mp3"), QStringLiteral("Gamma three"))});
    EXPECT_EQ(found(QStringLiteral("gamma")), QStringList{QStringLiteral("c.mp3")}) << "while the import runs";
    hold.reset();
    settle();
    VeskKitCore::waitForBackgroundWork();
    library->search().waitForPreparation();
    EXPECT_EQ(bytesOf(savedCopy), copy) << "the search followed the import without reading every song again";
    EXPECT_EQ(found(QStringLiteral("gamma")), QStringList{QStringLiteral("c.mp3")});
    EXPECT_EQ(found(QStringLiteral("alpha")), QStringList{QStringLiteral("a.mp3")});
    EXPECT_EQ(found(QStringLiteral("o")), (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}));
    EXPECT_EQ(found(QStringLiteral("e")), (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3")}));
}

// A search and the search's preparation may both ask for the saved copy at once: the one that waits
// while the other maps it takes the mapped index, so the preparation never reads every song again (and
// rewrites the copy) beside a search.
TEST_F(LibraryObjectTest, ASearchAndThePreparationAskingForTheSavedCopyAtOnceBothTakeIt)
{
    const auto inodeOf = [](const QString& path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    // A testing library starts no preparation of its own: the two below are the only ones.
    const auto launch = [&] { launchTestingLibraryOnDisk(); };
    const QString savedCopy = databasePath() + QStringLiteral(".titles");
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    launch();
    onDatabaseQueue(*library,
                    [&] { library->database()->writes().saveSongRecords(TestSupport::syntheticSongRecords(5000)); });
    LibraryTesting::bumpEntityVersion(*library);
    std::async(std::launch::async, [&] { library->search().prepareSearch(); }).get();
    ASSERT_TRUE(QFile::exists(savedCopy));

    for (int round = 0; round < 16; ++round) {
        launch();
        const auto before = inodeOf(savedCopy);
        std::latch start(2);
        auto search = std::async(std::launch::async, [&] {
            start.arrive_and_wait();
            return library->search().searchSongs(QStringLiteral("e")).size();
        });
        auto prepare = std::async(std::launch::async, [&] {
            start.arrive_and_wait();
            library->search().prepareSearch();
        });
        EXPECT_GT(search.get(), 0u);
        prepare.get();
        EXPECT_EQ(inodeOf(savedCopy), before) << "round " << round << ": the preparation read every song again";
    }
}

// A saved copy that no longer matches the library (stamped before a later write), is cut short or has a
// title or an identifier changed is never searched: the search answers from the database, and the next
// preparation writes a copy that the launch after it maps.
TEST_F(LibraryObjectTest, AStaleCutOrDamagedSavedCopyIsAnsweredFromTheDatabaseAndRewritten)
{
    // Every search and preparation below is asked for.
    const auto launch = [&] { launchTestingLibraryOnDisk(); };
    const auto store = [&](const std::vector<SongRecord>& rows) {
        onDatabaseQueue(*library, [&] { library->database()->writes().saveSongRecords(rows); });
        LibraryTesting::bumpEntityVersion(*library);
    };
    const auto found = [&](const QString& text) {
        return std::async(std::launch::async, [&] { return identifiers(library->search().searchSongs(text).all()); }).get();
    };
    const auto prepare = [&] { std::async(std::launch::async, [&] { library->search().prepareSearch(); }).get(); };
    const QString savedCopy = databasePath() + QStringLiteral(".titles");
    QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    launch();
    store({songRow(QStringLiteral("a.mp3"), QStringLiteral("Alpha one")), songRow(QStringLiteral("b.mp3"), QStringLiteral("Beta two"))});
    prepare();
    const QByteArray before = bytesOf(savedCopy);
    store({songRow(QStringLiteral("c.mp3"), QStringLiteral("Alphabet three"))});
    prepare();
    const QByteArray whole = bytesOf(savedCopy);
    ASSERT_NE(whole, before);
    // "alpha" folded as the copy keeps it turned into "omega".
    auto copies = damagedCopies(before, whole, QStringLiteral("alpha one"), QStringLiteral("omega one"));
    ASSERT_EQ(copies.size(), 3u);
    // The identifiers lie apart from the titles, in UTF-8: a damaged one is found where a found song is read.
    const qsizetype identifier = whole.indexOf(QByteArray("a.mp3"));
    ASSERT_GE(identifier, 0);
    QByteArray identifierChanged = whole;
    identifierChanged[identifier] = 'q';
    copies.push_back({"an identifier changed", identifierChanged});
    for (const auto& copy : copies) {
        launch();
        overwrite(savedCopy, copy.bytes);
        EXPECT_EQ(found(QStringLiteral("alpha")), (QStringList{QStringLiteral("a.mp3"), QStringLiteral("c.mp3")})) << copy.what;
        EXPECT_EQ(found(QStringLiteral("omega")), QStringList()) << copy.what;
        prepare();
        EXPECT_NE(bytesOf(savedCopy), copy.bytes) << copy.what << ": the copy was not written again";
        // The rewritten copy is the one the next launch searches.
        launch();
        EXPECT_EQ(found(QStringLiteral("three")), QStringList{QStringLiteral("c.mp3")}) << copy.what;
        const QByteArray rewritten = bytesOf(savedCopy);
        prepare();
        EXPECT_EQ(bytesOf(savedCopy), rewritten) << copy.what << ": the rewritten copy was not taken";
    }
}

// The album and artist rows the database keeps, saved beside it, answer the searches of a later launch
// made before its lists, only while no song was written since they were saved.
class SavedGroupNamesLibraryTest : public LibraryObjectTest {
protected:
    void SetUp() override
    {
        LibraryObjectTest::SetUp();
        QDir().mkpath(QFileInfo(databasePath()).absolutePath());
    }

    // Every search and preparation below is asked for, off the main thread as a screen asks.
    void launch() { launchTestingLibraryOnDisk(); }
    void store(const std::vector<SongRecord>& rows)
    {
        onDatabaseQueue(*library, [&] { library->database()->writes().saveSongRecords(rows); });
        LibraryTesting::bumpEntityVersion(*library);
    }
    void prepare()
    {
        std::async(std::launch::async, [&] { library->search().prepareSearch(); }).get();
    }
    QStringList albums(const char* text)
    {
        return namesFound(text, &LibrarySearch::searchAlbums, &Album::title);
    }
    QStringList artists(const char* text)
    {
        return namesFound(text, &LibrarySearch::searchArtists, &Artist::name);
    }
    template <class Search, class Name>
    QStringList namesFound(const char* text, Search search, Name name)
    {
        QStringList names;
        const auto found =
            std::async(std::launch::async, [&] { return (library->search().*search)(QString::fromUtf8(text)); }).get();
        for (const auto& entity : found)
            names << ((*entity).*name)().value_or(QString());
        return names;
    }
    // What the library gives now for a copy to be taken: its song change stamp and various-artists text.
    QByteArray currentKey()
    {
        return std::async(std::launch::async, [&] {
                   return library->database()->read("test key", [](SQLite::Database& db) {
                       return SongChangeStamp::read(db) + '\n' + EntityStrings::variousArtists().toUtf8();
                   });
               }).get();
    }
    static SongRecord song(const char* id, const char* album, const char* artist)
    {
        SongRecord row = songRow(QString::fromUtf8(id), QString::fromUtf8(id));
        row.albumTitle = QString::fromUtf8(album);
        row.artistName = QString::fromUtf8(artist);
        row.albumArtistName = row.artistName;
        return row;
    }
    QString savedCopy() const { return databasePath() + QStringLiteral(".groups"); }
};

TEST_F(SavedGroupNamesLibraryTest, ACopyAnswersOnlyWhileNoSongWasWrittenSince)
{
    launch();
    store({song("a.mp3", "Alpha Album", "Alpha Artist")});
    prepare();
    ASSERT_TRUE(QFile::exists(savedCopy()));
    // A copy of this library's key holding rows of its own: what a search finds shows which answered.
    launch();
    StoredGroupRows::Answering phantom;
    phantom.albums.push_back({AlbumRow{QStringLiteral("Phantom Zone"), QStringLiteral("Nobody"), false, 1, 1999,
                                       QStringLiteral("a.mp3"), std::nullopt},
                              QStringLiteral("phantom zone|||nobody"), {}});
    phantom.albumFolds = {QStringLiteral("phantom zone")};
    phantom.artistNames = {QStringLiteral("Phantom Band")};
    phantom.artistFolds = {QStringLiteral("phantom band")};
    SavedGroupNames::save(savedCopy(), currentKey(), phantom);
    EXPECT_EQ(albums("phantom"), QStringList{QStringLiteral("Phantom Zone")});
    EXPECT_EQ(artists("phan"), QStringList{QStringLiteral("Phantom Band")});
    EXPECT_EQ(albums("alpha"), QStringList());

    store({song("b.mp3", "Beta Album", "Alpha Artist")});
    EXPECT_EQ(albums("phantom"), QStringList()) << "a song was written since the copy was saved";
    EXPECT_EQ(albums("album"), (QStringList{QStringLiteral("Alpha Album"), QStringLiteral("Beta Album")}));
    EXPECT_EQ(artists("alpha"), QStringList{QStringLiteral("Alpha Artist")});
}

// A one-letter search of a large library finds tens of thousands of albums in the copy: they are held as
// places in it, and an album is made only when its page is read.
TEST_F(SavedGroupNamesLibraryTest, AlbumsFoundInTheCopyAreMadeAsTheirPageIsRead)
{
    launch();
    store({song("a.mp3", "Alpha Album", "Alpha Artist")});
    prepare();
    launch();
    StoredGroupRows::Answering phantom;
    for (const char* title : {"Phantom Zone", "Phantom Limb"}) {
        const QString name = QString::fromUtf8(title);
        phantom.albums.push_back({AlbumRow{name, QStringLiteral("Nobody"), false, 1, 1999, QStringLiteral("a.mp3"), std::nullopt},
                                  AlbumRow::key(name, QStringLiteral("Nobody")), {}});
        phantom.albumFolds.push_back(name.toLower());
    }
    SavedGroupNames::save(savedCopy(), currentKey(), phantom);
    const FoundAlbums found =
        std::async(std::launch::async, [&] { return library->search().findAlbums(QStringLiteral("phan")); }).get();
    ASSERT_EQ(found.size(), 2u);
    // The copy answers for the songs: the artists it names are taken as the library's.
    EXPECT_TRUE(found.namesArtists());
    EXPECT_EQ(found.summaryAt(1).title, QStringLiteral("Phantom Limb"));
    EXPECT_EQ(found.summaryAt(1).artistName, QStringLiteral("Nobody"));
    const QString key = AlbumRow::key(QStringLiteral("Phantom Limb"), QStringLiteral("Nobody"));
    EXPECT_FALSE(Tolva::libraryContext(*library).entityCache().albumFor(key)) << "made before it was read";
    const AlbumList page = found.page(1, 1);
    ASSERT_EQ(page.size(), 1u);
    ASSERT_TRUE(page.front());
    EXPECT_EQ(page.front()->title(), QStringLiteral("Phantom Limb"));
    EXPECT_EQ(page.front()->artistName(), QStringLiteral("Nobody"));
    EXPECT_EQ(Tolva::libraryContext(*library).entityCache().albumFor(key), page.front());
    // Read once the library is gone, a page holds no album.
    const FoundAlbums kept = found;
    drainLibraryQueues(*library);
    library.reset();
    const AlbumList late = kept.page(0, 1);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_FALSE(late.front());
}

// A copy stamped before a later write, cut short or with a name changed is never searched: the search
// answers from the database, and the next preparation writes a copy that the launch after it takes.
TEST_F(SavedGroupNamesLibraryTest, AStaleCutOrDamagedCopyIsAnsweredFromTheDatabaseAndRewritten)
{
    launch();
    store({song("a.mp3", "Alpha Album", "Alpha Artist"), song("b.mp3", "Beta Album", "Beta Artist")});
    prepare();
    const QByteArray before = bytesOf(savedCopy());
    launch();
    store({song("c.mp3", "Alphabet Album", "Gamma Artist")});
    prepare();
    const QByteArray whole = bytesOf(savedCopy());
    ASSERT_FALSE(before.isEmpty());
    ASSERT_NE(whole, before);
    // "alphabet album" folded as the copy keeps it turned into "omegabet album".
    const auto copies = damagedCopies(before, whole, QStringLiteral("alphabet album"), QStringLiteral("omegabet album"));
    ASSERT_EQ(copies.size(), 3u);
    for (const auto& copy : copies) {
        launch();
        overwrite(savedCopy(), copy.bytes);
        EXPECT_EQ(albums("alpha"), (QStringList{QStringLiteral("Alpha Album"), QStringLiteral("Alphabet Album")})) << copy.what;
        EXPECT_EQ(albums("omega"), QStringList()) << copy.what;
        EXPECT_FALSE(std::async(std::launch::async, [&] { return library->search().findAlbums(QStringLiteral("alpha")); }).get().namesArtists())
            << copy.what;
        EXPECT_EQ(artists("gamma"), QStringList{QStringLiteral("Gamma Artist")}) << copy.what;
        prepare();
        EXPECT_NE(bytesOf(savedCopy()), copy.bytes) << copy.what << ": the copy was not written again";
        launch();
        EXPECT_TRUE(SavedGroupNames::load(savedCopy(), currentKey())) << copy.what << ": the rewritten copy is not taken";
        EXPECT_EQ(albums("alphabet"), QStringList{QStringLiteral("Alphabet Album")}) << copy.what;
    }
}

TEST_F(LibraryObjectTest, TheMainThreadNeverWaitsForTheDatabaseToOpen)
{
    // The database queue is held busy, as a long migration would hold it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    library = Library::create(LibraryConfiguration{LibraryDatabase::Location::onDisk(databasePath()), false, false, {}});
    library->runOnDatabaseQueue([released] { released.wait(); });

    EXPECT_EQ(library->database(), nullptr);
    EXPECT_EQ(library->lookups().totalSongCount(), 0);
    EXPECT_TRUE(library->lookups().cachedDatabaseSongs().empty());

    int refreshes = 0;
    QObject receiver;
    QObject::connect(&library->events(), &LibraryEvents::changed, &receiver, [&] { ++refreshes; });
    release.set_value();
    settle();
    EXPECT_NE(library->database(), nullptr);
    EXPECT_GT(refreshes, 0) << "screens that found no database are told to read again";
}

TEST_F(LibraryObjectTest, AfterClosingForARestoreTheDatabaseStaysClosed)
{
    library = makeLibrary(databasePath());
    ASSERT_TRUE(library->database());
    library->closeDatabaseForRestore();
    EXPECT_TRUE(library->isAwaitingRestoreRestart());
    EXPECT_TRUE(QFile::exists(databasePath()));
    EXPECT_EQ(library->database(), nullptr);
    settle();
    EXPECT_EQ(library->database(), nullptr);
}

TEST_F(LibraryObjectTest, SaveRequestsOfThreeSecondsBecomeOneSave)
{
    auto validation = std::make_shared<RecordingValidation>(LibraryValidating::Outcome::valid);
    neighbours.validation = [validation] { return validation; };
    library = makeLibrary(databasePath());
    const QDateTime before = library->lastSaved();

    library->setNeedsSave();
    time.advanceSeconds(1);
    library->setNeedsSave();
    library->setNeedsSave();
    time.advanceSeconds(2.5);
    EXPECT_FALSE(LibraryTesting::deferredWorkPending(*library, LibraryDeferredWork::Work::save));
    EXPECT_FALSE(library->needsSave());
    EXPECT_EQ(validation->expectationUpdates, 1);
    EXPECT_GT(library->lastSaved(), before);
}

TEST_F(LibraryObjectTest, LaunchValidationReportsDiscrepanciesUnlessAMockLibraryWasSeeded)
{
    for (const bool seeded : {false, true}) {
        VeskKitCore::Defaults::setBool(seeded, VeskKitCore::Defaults::Key(QStringLiteral("didSeedMockLibrary")));
        auto validation = std::make_shared<RecordingValidation>(LibraryValidating::Outcome::critical);
        neighbours.validation = [validation] { return validation; };
        library = Library::makeForTesting({}, std::nullopt, neighbours);
        QVariantList reported;
        QObject receiver;
        QObject::connect(&library->events(), &LibraryEvents::recoveryNeeded, &receiver,
                         [&](const QVariantList& discrepancies) { reported = discrepancies; });
        settle();
        EXPECT_EQ(validation->validations.load(), seeded ? 0 : 1);
        EXPECT_EQ(reported.size(), seeded ? 0 : 1);
    }
}

TEST_F(LibraryObjectTest, TheTestingLibrarySeedsItsSongsAndNeverAsksForSaves)
{
    std::vector<SongRecord> rows = {songRow(QStringLiteral("one")), songRow(QStringLiteral("two"))};
    SongList songs;
    for (const SongRecord& row : rows)
        songs.push_back(std::make_shared<DatabaseSong>(row, std::nullopt, std::weak_ptr<Library>()));
    library = Library::makeForTesting(songs);
    EXPECT_TRUE(Tolva::libraryContext(*library).isInTestingMode());
    EXPECT_TRUE(library->userPlaylistsLoaded());
    EXPECT_EQ(library->lookups().totalSongCount(), 2);
    EXPECT_EQ(library->database()->maintenance().metaValueForKey(QStringLiteral("archive_imported_v1")),
              QStringLiteral("testing-mode-seed"));
    library->setNeedsSave();
    EXPECT_FALSE(library->needsSave());
}

// Playlists that could not be read must not count as loaded: the next playlist save would replace
// every stored playlist with the empty list.
TEST_F(LibraryObjectTest, UnreadablePlaylistsDoNotCountAsLoaded)
{
    {
        LibraryDatabase prepared(LibraryDatabase::Location::onDisk(databasePath()));
        prepared.write("test", [](SQLite::Database& db) { db.exec("DROP TABLE playlist_songs; DROP TABLE playlists"); });
    }
    library = makeLibrary(databasePath());
    settle();
    time.advanceSeconds(30);
    settle();
    EXPECT_FALSE(library->userPlaylistsLoaded());
}

// The launch counts as complete when the library says it can be used: not while its database is still
// being opened, and also when the stored playlists could not be read (the library is usable without).
TEST_F(LibraryObjectTest, TheLibraryReportsOnceWhenItCanBeUsed)
{
    for (const bool playlistsReadable : {true, false}) {
        SCOPED_TRACE(playlistsReadable ? "playlists readable" : "playlists unreadable");
        const QString path = home.path() + QStringLiteral("/library/%1.sqlite").arg(playlistsReadable);
        if (!playlistsReadable) {
            LibraryDatabase prepared(LibraryDatabase::Location::onDisk(path));
            prepared.write("test", [](SQLite::Database& db) { db.exec("DROP TABLE playlist_songs; DROP TABLE playlists"); });
        }
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // The opening waits until released, as a long migration would hold it.
        library = Library::create(LibraryConfiguration{LibraryDatabase::Location::onDisk(path), false, false,
                                                       [released] { released.wait(); }});
        int reports = 0;
        bool openWhenReported = false;
        bool playlistsWhenReported = false;
        library->whenLoaded([&] {
            ++reports;
            openWhenReported = library->openedDatabase() != nullptr;
            playlistsWhenReported = library->userPlaylistsLoaded();
        });
        time.runPending();
        EXPECT_EQ(reports, 0) << "the database is still being opened";
        release.set_value();
        settle();
        time.advanceSeconds(30);
        settle();
        EXPECT_EQ(reports, 1);
        EXPECT_TRUE(openWhenReported);
        EXPECT_EQ(playlistsWhenReported, playlistsReadable);

        // Asked again once it can be used, it answers on the main queue's next turn.
        library->whenLoaded([&] { ++reports; });
        EXPECT_EQ(reports, 1);
        time.runPending();
        EXPECT_EQ(reports, 2);
        drainLibraryQueues(*library);
        time.runPending();
    }
}

TEST_F(LibraryObjectTest, AddMissingSongsAppendsOnlySongsNotInThePlaylist)
{
    library = Library::makeForTesting();
    const auto song = [](const char* id) {
        return std::make_shared<DatabaseSong>(songRow(QString::fromUtf8(id)), std::nullopt, std::weak_ptr<Library>());
    };
    const SongPtr a = song("a");
    Playlist playlist(QStringLiteral("Mix"), {a});
    EXPECT_EQ(library->playlistLists().addMissingSongs({song("a"), song("b"), song("c")}, playlist), 2);
    EXPECT_EQ(playlist.songs().size(), 3u);
    EXPECT_EQ(library->playlistLists().addMissingSongs({song("b")}, playlist), 0);
}

} // namespace
