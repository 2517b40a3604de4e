// The first import's alert shows once, names the library folder, and never reaches a window that has gone.
#include "Tolva/Window/FirstImportAlert.h"

#include "TolvaCore/Import/ExternalFolderManager.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

TEST(FirstImportAlertTest, IsShownOnceAndNamesTheLibraryFolder)
{
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    const auto inline_ = [](std::function<void()> work) { work(); };
    const auto folders = ExternalFolderManager::make();
    QWidget window;
    window.show();
    FirstImportAlert::showIfNeeded(&window, folders, inline_);
    time.runPending();
    const QList<QMessageBox*> boxes = window.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front()->windowModality(), Qt::WindowModal);
    const QString folder = folders->folderDisplayName();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(boxes.front()->informativeText().contains(folder));
    delete boxes.front();

    FirstImportAlert::showIfNeeded(&window, folders, inline_); // a later import
    time.runPending();
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty());
}

TEST(FirstImportAlertTest, AWindowGoneBeforeTheFolderIsKnownGetsNoAlert)
{
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    std::function<void()> pending;
    const auto folders = ExternalFolderManager::make();
    auto window = std::make_unique<QWidget>();
    FirstImportAlert::showIfNeeded(window.get(), folders, [&pending](std::function<void()> work) { pending = std::move(work); });
    window.reset();
    pending();
    time.runPending(); // nothing to present on, nothing happens
    SUCCEED();
}

// The program ends between the import and the lookup: the lookup gives up, and no alert shows.
TEST(FirstImportAlertTest, AFolderManagerGoneBeforeTheLookupGetsNoAlert)
{
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    std::function<void()> pending;
    auto folders = ExternalFolderManager::make();
    QWidget window;
    window.show();
    FirstImportAlert::showIfNeeded(&window, folders, [&pending](std::function<void()> work) { pending = std::move(work); });
    folders.reset();
    pending();
    time.runPending();
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty());
}

} // namespace
