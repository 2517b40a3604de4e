// An import killed midway leaves a consistent library, and importing again adds only what is missing.
#include "ImportTestSupport.h"

#include "TolvaCore/Import/ImportPaths.h"

#include <QDirIterator>
#include <QSet>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace Tolva;
using namespace ImportTesting;

namespace {

// A few hundred files keep the test quick; the interruption lands at a known point of the import.
constexpr int sourceCount = 200;
constexpr int receivedCount = 100;
constexpr int stopAfterStored = 250;

const char* const sourceVariable = "TOLVA_IMPORT_CHILD_SOURCE";
const char* const databaseVariable = "TOLVA_IMPORT_CHILD_DATABASE";
const char* const markerVariable = "TOLVA_IMPORT_CHILD_MARKER";

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator walk(folder, {QStringLiteral("*.flac"), QStringLiteral(".tolva-*")}, QDir::Files | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        files << walk.next();
    return files;
}

pid_t spawnChild()
{
    const std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=ImportInterruptionChild.ImportsUntilKilled";
    char* arguments[] = {const_cast<char*>(program.c_str()), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int result = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? child : -1;
}

} // namespace

// Runs only as the child of the test below: imports and stops for good once enough files are stored,
// so the parent can kill it there.
TEST(ImportInterruptionChild, ImportsUntilKilled)
{
    if (qEnvironmentVariableIsEmpty(sourceVariable))
        GTEST_SKIP() << "runs only as the child of ImportInterruption";
    const QString source = qEnvironmentVariable(sourceVariable);
    const QString marker = qEnvironmentVariable(markerVariable);
    auto library = Library::makeForTesting({}, LibraryDatabase::Location::onDisk(qEnvironmentVariable(databaseVariable)));
    LibraryTesting::InstalledLibraryAccess access;
    access.hold(library);
    auto importer = LocalFileImporter::make(library);
    importer->setStoredFileObserver([marker](int stored) {
        if (stored < stopAfterStored)
            return;
        QFile file(marker);
        file.open(QIODevice::WriteOnly);
        file.close();
        for (;;)
            ::pause();
    });
    const QString received = ImportPaths::stagingFolder(*ImportPaths::libraryFolder(), ImportPaths::receivedName);
    importer->importNow({source, received});
    FAIL() << "the import finished before it was stopped";
}

class ImportInterruption : public ImportFixture {
protected:
    void SetUp() override
    {
        // The child must start before this process has any thread: no library yet.
        libraryFolder = home.musicFolder() + QStringLiteral("/Tolva");
        incoming = home.path() + QStringLiteral("/Album");
    }
};

TEST_F(ImportInterruption, AKilledImportLeavesAConsistentLibraryAndImportingAgainAddsWhatIsMissing)
{
    for (int index = 0; index < sourceCount; ++index)
        copyFixture(incoming + QStringLiteral("/track %1.flac").arg(index, 3, 10, QChar(u'0')));
    const QString received = libraryFolder + QStringLiteral("/.tolva-received");
    for (int index = 0; index < receivedCount; ++index)
        copyFixture(received + QStringLiteral("/delivered %1.flac").arg(index, 3, 10, QChar(u'0')));
    const QString database = home.path() + QStringLiteral("/library.sqlite");
    const QString marker = home.path() + QStringLiteral("/stopped");
    qputenv(sourceVariable, incoming.toUtf8());
    qputenv(databaseVariable, database.toUtf8());
    qputenv(markerVariable, marker.toUtf8());

    const pid_t child = spawnChild();
    qunsetenv(sourceVariable);
    ASSERT_GT(child, 0);
    int status = 0;
    bool exited = false;
    for (int wait = 0; wait < 6000 && !QFileInfo::exists(marker); ++wait) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(exited) << "the child ended on its own";
    ASSERT_TRUE(QFileInfo::exists(marker));
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    // As a new launch finds it: every song's file is in place.
    makeLibrary(LibraryDatabase::Location::onDisk(database));
    for (const QString& id : storedIDs())
        EXPECT_TRUE(QFileInfo(libraryFolder + u'/' + id).isFile()) << id.toStdString();

    bool recovered = false;
    importer->recoverAfterLaunch([&](const LocalFileImporter::Summary&) { recovered = true; });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return recovered; }, std::chrono::seconds(60)));
    EXPECT_TRUE(filesBelow(received).isEmpty());

    const LocalFileImporter::Summary again = importer->importNow({incoming});
    EXPECT_FALSE(again.failure);
    settle();

    const std::vector<QString> ids = storedIDs();
    EXPECT_EQ(static_cast<int>(ids.size()), sourceCount + receivedCount);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
    for (const QString& id : ids)
        EXPECT_TRUE(QFileInfo(libraryFolder + u'/' + id).isFile()) << id.toStdString();
    // One file per song: nothing stored twice under a numbered name, no half copy left.
    const QStringList stored = filesBelow(libraryFolder);
    EXPECT_EQ(stored.size(), sourceCount + receivedCount);
    for (const QString& file : stored)
        EXPECT_FALSE(QFileInfo(file).fileName().startsWith(QString::fromLatin1(ImportPaths::partialPrefix)));
    // The user's album is untouched.
    EXPECT_EQ(filesBelow(incoming).size(), sourceCount);

    // And once more: nothing to add.
    EXPECT_EQ(importer->importNow({incoming}).added, 0);
}
