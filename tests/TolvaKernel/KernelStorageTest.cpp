// Where the program keeps its files: the music folder's default, a provider asked first, the support folder.
#include "Support/TemporaryHome.h"

#include "TolvaKernel/KernelStorage.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Checks where KernelStorage places the music folder and the program's own files. An installed
// provider decides the music folder if it gives an answer; otherwise a default applies, which
// differs when FLATPAK_ID is set. Provider, default and environment variable outlive a single
// test, so the fixture restores them afterwards and the tests can run in any order.
class KernelStorageTest : public ::testing::Test {
protected:
    void SetUp() override { KernelStorage::resetDefaultMusicFolderForTesting(); }
    void TearDown() override
    {
        KernelStorage::setMusicFolderProvider({});
        KernelStorage::resetDefaultMusicFolderForTesting();
        qunsetenv("FLATPAK_ID");
    }

    TestSupport::TemporaryHome home;
};

TEST_F(KernelStorageTest, DefaultMusicFolderIsTheMusicFoldersTolvaFolder)
{
    const QString expected = home.musicFolder() + QStringLiteral("/Tolva");
    // The folder must be absent first, to show that asking for its URL is what creates it.
    EXPECT_FALSE(QFileInfo::exists(expected));
    EXPECT_EQ(KernelStorage::musicFolderURL(), QUrl::fromLocalFile(expected));
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_FALSE(KernelStorage::isSandboxed());
}

TEST_F(KernelStorageTest, SandboxUsesTheDocumentsFolder)
{
    qputenv("FLATPAK_ID", "org.example.Tolva");
    EXPECT_TRUE(KernelStorage::isSandboxed());
    // Here the documents folder itself is the answer, with no Tolva folder added below it.
    EXPECT_EQ(KernelStorage::musicFolderURL(), QUrl::fromLocalFile(home.documentsFolder()));
}

TEST_F(KernelStorageTest, ProviderIsAskedFirstOnEveryCall)
{
    std::optional<QUrl> answer = QUrl::fromLocalFile(home.path() + QStringLiteral("/Chosen"));
    int calls = 0;
    // Captures by reference, so resetting answer later changes what the installed provider
    // returns.
    KernelStorage::setMusicFolderProvider([&] {
        ++calls;
        return answer;
    });
    EXPECT_EQ(KernelStorage::musicFolderURL(), answer);
    // The default is not computed while the provider answers.
    EXPECT_FALSE(QFileInfo::exists(home.musicFolder() + QStringLiteral("/Tolva")));

    // An empty answer falls back to the default; the provider is still asked, which makes the
    // second call.
    answer.reset();
    EXPECT_EQ(KernelStorage::musicFolderURL(), QUrl::fromLocalFile(home.musicFolder() + QStringLiteral("/Tolva")));
    EXPECT_EQ(calls, 2);
}

TEST_F(KernelStorageTest, AProviderInPlaceIsKeptByAnInstallUnlessNone)
{
    const auto answering = [](const QString& path) {
        // The lambda holds its own URL, since path is gone by the time the provider is called.
        return [url = QUrl::fromLocalFile(path)] { return std::optional<QUrl>(url); };
    };
    EXPECT_TRUE(KernelStorage::setMusicFolderProviderIfNone(answering(QStringLiteral("/first"))));
    EXPECT_FALSE(KernelStorage::setMusicFolderProviderIfNone(answering(QStringLiteral("/second"))));
    EXPECT_EQ(KernelStorage::musicFolderURL(), QUrl::fromLocalFile(QStringLiteral("/first")));

    // An empty function counts as no provider, so the next conditional install succeeds.
    KernelStorage::setMusicFolderProvider({});
    EXPECT_TRUE(KernelStorage::setMusicFolderProviderIfNone(answering(QStringLiteral("/second"))));
    EXPECT_EQ(KernelStorage::musicFolderURL(), QUrl::fromLocalFile(QStringLiteral("/second")));
}

TEST_F(KernelStorageTest, ApplicationSupportFolderHoldsTheProgramsFiles)
{
    EXPECT_EQ(KernelStorage::applicationSupportURL(), QUrl::fromLocalFile(home.dataFolder()));
    EXPECT_TRUE(QFileInfo(home.dataFolder()).isDir());
    EXPECT_EQ(KernelStorage::fileURL(QStringLiteral("Tolva Queue.json")).toLocalFile(),
              home.dataFolder() + QStringLiteral("/Tolva Queue.json"));
    // The trailing slash marks the URL as a directory, so relative names resolve inside it.
    EXPECT_TRUE(KernelStorage::directoryURL(QStringLiteral("Library Backups")).toLocalFile().endsWith(
        QStringLiteral("/Library Backups/")));
}

} // namespace
