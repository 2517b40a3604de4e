// An unreadable library file found at launch is told on the main queue, and left for the library to set aside.
#include "Support/EventLoop.h"
#include "Support/TemporaryHome.h"

#include "TolvaCore/Maintenance/MaintenanceLaunch.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Checked where the library opens its database, off the main thread; only the answer comes back.
TEST(MaintenanceLaunchTest, AnUnreadableLibraryFileIsToldOnTheMainQueueAndNothingElse)
{
    TestSupport::TemporaryHome home;
    const QString path = LibraryDatabase::defaultPath();
    bool told = false;
    const auto beforeOpening = MaintenanceLaunch::libraryFilesBeforeOpening([&told] { told = true; });

    beforeOpening();
    TestSupport::processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(told) << "no library file yet";

    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
    file.close();
    beforeOpening();
    EXPECT_FALSE(told) << "told only through the main queue";
    EXPECT_TRUE(TestSupport::processEventsUntil([&told] { return told; }, std::chrono::seconds(2)));
    // The file is left for the library to set aside.
    EXPECT_EQ(QFileInfo(path).size(), 8192);
}

} // namespace
