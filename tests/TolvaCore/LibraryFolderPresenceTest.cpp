// A library folder that went is told once until it comes back, and is never made again in its place.
#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "Support/HeardNotices.h"
#include "TolvaCore/Foundation/LibraryFolderPresence.h"
#include "TolvaKernel/KernelStorage.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Checks two promises about a library folder that vanishes: its absence is told once until it
// returns, and it is not made again where it was. The fixture notes a folder as present without
// making it on disk, so the first look already finds it gone. Pending work runs by hand on a
// virtual clock, which lets a test tie the notices it counts to a single step.
class LibraryFolderPresenceTest : public ::testing::Test {
protected:
    LibraryFolderPresenceTest()
    {
        LibraryFolderPresence::note(folder, true);
        // Flushes whatever the note queued, so that it cannot count towards a test's first step.
        time.runPending();
    }

    // Listens before the step and runs pending work after it, because a notice may arrive later
    // than the call that caused it. Only texts naming this folder count, which keeps unrelated
    // notices out.
    int noticesAfter(const std::function<void()>& step)
    {
        const TestSupport::HeardNotices heard;
        step();
        time.runPending();
        const std::vector<Notice> unavailable = heard.of(Notice::Kind::folderUnavailable);
        return static_cast<int>(std::count_if(unavailable.begin(), unavailable.end(),
                                              [this](const Notice& notice) { return notice.text.contains(folder); }));
    }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    // Must stay declared below home, whose path this initializer reads.
    QString folder = home.musicFolder() + QStringLiteral("/Tolva");
};

TEST_F(LibraryFolderPresenceTest, AGoneFolderIsToldOnceUntilItComesBack)
{
    EXPECT_EQ(noticesAfter([&] { LibraryFolderPresence::look(folder); }), 1);
    EXPECT_EQ(noticesAfter([&] { LibraryFolderPresence::look(folder); }), 0);
    ASSERT_TRUE(QDir().mkpath(folder));
    // Coming back tells nothing, but it arms the notice again, so the next loss counts 1.
    EXPECT_EQ(noticesAfter([&] { LibraryFolderPresence::look(folder); }), 0);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(noticesAfter([&] { LibraryFolderPresence::look(folder); }), 1);
}

TEST_F(LibraryFolderPresenceTest, ALibraryFolderMadeBeforeIsNotMadeAgainOnceGone)
{
    const QString other = home.path() + QStringLiteral("/Disk/Music/Tolva");
    EXPECT_TRUE(KernelStorage::makeLibraryFolder(other));
    EXPECT_TRUE(QFileInfo(other).isDir());
    // Asking again succeeds as long as the folder is still there.
    EXPECT_TRUE(KernelStorage::makeLibraryFolder(other));

    // The disk is unmounted: its mount point is left empty.
    ASSERT_TRUE(QDir(home.path() + QStringLiteral("/Disk/Music")).removeRecursively());
    EXPECT_FALSE(KernelStorage::makeLibraryFolder(other));
    EXPECT_FALSE(QFileInfo::exists(other));

    // A folder never made before is made.
    const QString fresh = home.path() + QStringLiteral("/Elsewhere/Tolva");
    EXPECT_TRUE(KernelStorage::makeLibraryFolder(fresh));
    EXPECT_TRUE(QFileInfo(fresh).isDir());
}

} // namespace
