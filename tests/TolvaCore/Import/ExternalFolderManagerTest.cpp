// The chosen library folder: restored at launch, refused when nested, its songs moved with their files.
#include "FolderTrees.h"
#include "ImportTestSupport.h"

#include "Support/EndWhileWorking.h"
#include "Support/EventLoop.h"
#include "Support/VirtualTime.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/ExternalFolderManager.h"
#include "TolvaCore/Import/FolderBookmark.h"

#include "TolvaKernel/KernelStorage.h"

#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "VeskKitCore/Defaults/Defaults.h"

using namespace Tolva;
using namespace ImportTesting;
using VeskKitCore::Defaults;

namespace {

// A folder manager of the test's own. On the way out it forgets the chosen folder, and the kernel goes
// back to knowing none.
class HeldFolderManager {
public:
    explicit HeldFolderManager(std::shared_ptr<const LibraryHolder> library = nullptr)
        : manager_(ExternalFolderManager::make(std::move(library)))
    {
    }
    ~HeldFolderManager()
    {
        if (manager_)
            manager_->clearExternalFolder();
        manager_.reset();
        ExternalFolderProviding::install({});
    }
    HeldFolderManager(const HeldFolderManager&) = delete;
    HeldFolderManager& operator=(const HeldFolderManager&) = delete;

    ExternalFolderManager& operator*() const { return *manager_; }
    ExternalFolderManager* operator->() const { return manager_.get(); }
    // The launch lets go of it, as at the end of the program.
    void release() { manager_.reset(); }

private:
    std::shared_ptr<ExternalFolderManager> manager_;
};

void storeBookmark(const QString& folder)
{
    Defaults::setData(FolderBookmark::make(folder)->encode(), Defaults::Key(QString::fromLatin1(ExternalFolderManager::bookmarkKey)));
}

QString musicFolder()
{
    return KernelStorage::musicFolderURL()->toLocalFile();
}

class ExternalFolderManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chosen = home.path() + QStringLiteral("/Chosen");
        QDir().mkpath(chosen);
    }

    // Chooses the folder, moving the default folder's files there, and waits for the answer.
    std::optional<ExternalFolderManager::Choice> choose(const QString& folder)
    {
        std::optional<ExternalFolderManager::Choice> answer;
        folders->chooseFolder(folder, true, [&](ExternalFolderManager::Choice choice) { answer = choice; });
        EXPECT_TRUE(TestSupport::processEventsUntil([&] { return answer.has_value(); }));
        return answer;
    }

    TestSupport::TemporaryHome home;
    HeldFolderManager folders;
    QString chosen;
};

} // namespace

TEST_F(ExternalFolderManagerTest, LaunchRestoresTheChosenFolderOrFallsBackWhileItIsMissing)
{
    ExternalFolderManager& manager = *folders;
    EXPECT_FALSE(manager.restoreAccess());
    EXPECT_FALSE(manager.isUsingExternalFolder());
    EXPECT_EQ(manager.folderDisplayName(), QStringLiteral("~/Music/Tolva"));
    const QString defaultFolder = musicFolder();

    storeBookmark(chosen);
    EXPECT_TRUE(manager.restoreAccess());
    EXPECT_EQ(musicFolder(), QDir(chosen).canonicalPath());
    EXPECT_EQ(manager.folderDisplayName(), QStringLiteral("Chosen"));

    ASSERT_TRUE(QDir(chosen).removeRecursively());
    EXPECT_FALSE(manager.restoreAccess());
    EXPECT_TRUE(manager.isExternalFolderUnavailable());
    EXPECT_TRUE(manager.isUsingExternalFolder());
    EXPECT_EQ(musicFolder(), defaultFolder);
    // The bookmark stays for when the folder returns.
    EXPECT_TRUE(Defaults::dataFor(Defaults::Key(QString::fromLatin1(ExternalFolderManager::bookmarkKey))));
}

TEST_F(ExternalFolderManagerTest, FoldersInsideOrAroundTheLibraryFolderAreRefused)
{
    ExternalFolderManager& manager = *folders;
    storeBookmark(chosen);
    ASSERT_TRUE(manager.restoreAccess());
    QDir().mkpath(chosen + QStringLiteral("/Inner"));
    QDir().mkpath(chosen + QStringLiteral("2"));
    EXPECT_FALSE(manager.overlapsCurrentFolder(chosen));
    EXPECT_TRUE(manager.overlapsCurrentFolder(chosen + QStringLiteral("/Inner")));
    EXPECT_TRUE(manager.overlapsCurrentFolder(home.path()));
    EXPECT_FALSE(manager.overlapsCurrentFolder(chosen + QStringLiteral("2")));
    EXPECT_EQ(manager.chooseFolder(chosen + QStringLiteral("/Inner")), ExternalFolderManager::Choice::overlaps);
    EXPECT_EQ(musicFolder(), QDir(chosen).canonicalPath());
    EXPECT_EQ(manager.chooseFolder(chosen + QStringLiteral("2")), ExternalFolderManager::Choice::selected);
    EXPECT_EQ(musicFolder(), QDir(chosen + QStringLiteral("2")).canonicalPath());
}

TEST_F(ExternalFolderManagerTest, MigrationMovesTheDefaultFoldersFilesBesideWhatIsThere)
{
    ExternalFolderManager& manager = *folders;
    manager.restoreAccess();
    const QString defaultFolder = musicFolder();
    copyFixture(defaultFolder + QStringLiteral("/same.flac"));
    writeBytes(defaultFolder + QStringLiteral("/clash.flac"), "mine");
    copyFixture(defaultFolder + QStringLiteral("/Album/track.flac"));
    writeBytes(defaultFolder + QStringLiteral("/Your Tolva Folder.txt"), "marker");
    writeBytes(defaultFolder + QStringLiteral("/.hidden"), "hidden");
    const QString old = chosen + QStringLiteral("/Old Tolva Folder");
    copyFixture(old + QStringLiteral("/same.flac"));
    writeBytes(old + QStringLiteral("/clash.flac"), "theirs");
    EXPECT_EQ(ExternalFolderManager::defaultFolderHoldsMusic(), true);

    EXPECT_EQ(choose(chosen), ExternalFolderManager::Choice::selected);
    EXPECT_FALSE(QFileInfo::exists(defaultFolder + QStringLiteral("/same.flac")));
    EXPECT_TRUE(QFileInfo::exists(old + QStringLiteral("/same.flac")));
    EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("/same (1).flac")));
    EXPECT_TRUE(QFileInfo::exists(old + QStringLiteral("/clash (1).flac")));
    EXPECT_TRUE(QFileInfo::exists(old + QStringLiteral("/Album/track.flac")));
    EXPECT_TRUE(QFileInfo::exists(defaultFolder + QStringLiteral("/Your Tolva Folder.txt")));
    EXPECT_TRUE(QFileInfo::exists(defaultFolder + QStringLiteral("/.hidden")));
}

TEST_F(ExternalFolderManagerTest, ResetAnnouncesOnlyWhenAChosenFolderExisted)
{
    ExternalFolderManager& manager = *folders;
    int changes = 0;
    QObject receiver;
    QObject::connect(&manager.events(), &ExternalFolderEvents::folderChanged, &receiver, [&] { ++changes; });
    manager.restoreAccess();
    manager.resetToDefaultFolder();
    EXPECT_EQ(changes, 0);
    storeBookmark(chosen);
    manager.restoreAccess();
    manager.resetToDefaultFolder();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(manager.isUsingExternalFolder());
    EXPECT_FALSE(Defaults::dataFor(Defaults::Key(QString::fromLatin1(ExternalFolderManager::bookmarkKey))));
}

TEST_F(ExternalFolderManagerTest, AFailedMigrationPutsBackWhatMovedAndKeepsThePreviousFolder)
{
    // Moving onto another file system fails here, which is the failure this needs.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/tolva-XXXXXX"));
    if (!elsewhere.isValid() || QFileInfo(elsewhere.path()).isDir() == false)
        GTEST_SKIP() << "no second file system";
    ExternalFolderManager& manager = *folders;
    manager.restoreAccess();
    const QString defaultFolder = musicFolder();
    copyFixture(defaultFolder + QStringLiteral("/a.flac"));
    copyFixture(defaultFolder + QStringLiteral("/b.flac"));
    EXPECT_EQ(choose(elsewhere.path()), ExternalFolderManager::Choice::migrationFailed);
    EXPECT_TRUE(QFileInfo::exists(defaultFolder + QStringLiteral("/a.flac")));
    EXPECT_TRUE(QFileInfo::exists(defaultFolder + QStringLiteral("/b.flac")));
    EXPECT_EQ(musicFolder(), defaultFolder);
    EXPECT_FALSE(manager.isUsingExternalFolder());
}

namespace {
class MusicInFolderTrees : public FolderTrees::TreeTest {};
} // namespace

// Whether a folder holds music is told as the library would find it; a folder that could not be
// listed leaves it open rather than answering no.
TEST_P(MusicInFolderTrees, AFolderHoldsMusicWhenTheLibrarysWalkFindsSome)
{
    EXPECT_EQ(ExternalFolderManager::folderContainsAudio(tree().root()), true);
    // Without the files that are audio, the answer rests on whether every folder could be listed.
    for (const QString& file : table().library) {
        if (AudioFiles::isAudioFileName(QFileInfo(file).fileName()))
            QFile::remove(tree().root() + u'/' + file);
    }
    const std::optional<bool> holds = ExternalFolderManager::folderContainsAudio(tree().root());
    EXPECT_EQ(holds, table().complete ? std::optional<bool>(false) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Trees, MusicInFolderTrees, ::testing::ValuesIn(FolderTrees::cases()), FolderTrees::testName);

namespace {
class ExternalFolderMigrationTest : public ImportFixture {
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        folders.emplace(LibraryHolder::of(library));
    }

    void TearDown() override
    {
        folders.reset();
        ImportFixture::TearDown();
    }

    std::optional<HeldFolderManager> folders;
};
} // namespace

// The files move off the main thread and their songs follow on the database queue.
TEST_F(ExternalFolderMigrationTest, SongsFollowTheirFilesIntoTheChosenFolder)
{
    ExternalFolderManager& manager = **folders;
    manager.restoreAccess();
    copyFixture(incoming + QStringLiteral("/track.flac"));
    ASSERT_EQ(importer->importNow({incoming}).added, 1);
    settle();
    const QString chosen = home.path() + QStringLiteral("/Chosen");
    QDir().mkpath(chosen);

    std::optional<ExternalFolderManager::Choice> answer;
    manager.chooseFolder(chosen, true, [&](ExternalFolderManager::Choice choice) { answer = choice; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, ExternalFolderManager::Choice::selected);
    settle();
    EXPECT_EQ(storedIDs(), std::vector<QString>{QStringLiteral("Old Tolva Folder/track.flac")});
    EXPECT_TRUE(QFileInfo(chosen + QStringLiteral("/Old Tolva Folder/track.flac")).isFile());
}

// A worker may still ask where the library's files lie while the process ends (a listing made at quit):
// the installed provider's answer, and the answer before one is installed, stay whole for as long as
// any thread runs.
TEST(ExternalFolderEndTest, AWorkerAskingForTheFolderWhileTheProcessEndsFindsAWholeProvider)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto asks = [] { return !ExternalFolderProviding::chosenFolder().has_value(); };
    EXPECT_EXIT(TestSupport::endWhileAWorkerRepeats(asks), ::testing::ExitedWithCode(0), "") << "no provider";
    EXPECT_EXIT(
        {
            const auto manager = ExternalFolderManager::make();
            manager->restoreAccess();
            TestSupport::endWhileAWorkerRepeats(asks);
        },
        ::testing::ExitedWithCode(0), "")
        << "the manager";
}

// The launch lets the manager go while a worker still resolves files against the music folder: the
// worker finds the chosen folder throughout, never the default folder in its place.
TEST_F(ExternalFolderManagerTest, AWorkerOutlivingTheManagerKeepsFindingTheChosenFolder)
{
    storeBookmark(chosen);
    ASSERT_TRUE(folders->restoreAccess());
    const QString expected = QDir(chosen).canonicalPath();
    std::atomic<int> reads{0};
    std::atomic<bool> stop{false};
    QStringList wrong;
    std::thread worker([&] {
        while (!stop.load()) {
            if (const QString found = musicFolder(); found != expected && wrong.size() < 3)
                wrong << found;
            ++reads;
        }
    });
    while (reads.load() < 100)
        std::this_thread::yield();
    folders.release();
    const int atRelease = reads.load();
    while (reads.load() < atRelease + 100)
        std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u' ').toStdString();
    EXPECT_EQ(ExternalFolderProviding::chosenFolder(), QUrl::fromLocalFile(expected));
}

// The chosen folder is missing at launch and comes back later: the retry that waits for it tells the
// folder's change while the manager lives, and gives up without a word once the launch let it go.
TEST_F(ExternalFolderManagerTest, TheRetryForAMissingFolderGivesUpOnceTheManagerIsGone)
{
    for (const bool managerGone : {false, true}) {
        SCOPED_TRACE(managerGone ? "manager gone" : "manager kept");
        TestSupport::VirtualTime time;
        HeldFolderManager manager;
        const QString missing = home.path() + (managerGone ? QStringLiteral("/Gone") : QStringLiteral("/Kept"));
        QDir().mkpath(missing);
        storeBookmark(missing);
        ASSERT_TRUE(QDir(missing).removeRecursively());
        ASSERT_FALSE(manager->restoreAccess());
        int changes = 0;
        QObject receiver;
        QObject::connect(&manager->events(), &ExternalFolderEvents::folderChanged, &receiver, [&] { ++changes; });
        QDir().mkpath(missing);
        if (managerGone) {
            manager.release();
            time.advanceSeconds(10);
            EXPECT_EQ(time.pendingCount(), 0u) << "nothing left to look or to tell";
            continue;
        }
        time.advanceSeconds(10);
        EXPECT_TRUE(TestSupport::processEventsUntil([&] {
            time.runPending();
            return changes > 0;
        }));
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(musicFolder(), QDir(missing).canonicalPath());
    }
}
