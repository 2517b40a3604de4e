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
    QWidget window;
    window.show();
    FirstImportAlert::showIfNeeded(&window, inline_);
    time.runPending();
    const QList<QMessageBox*> boxes = window.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front()->windowModality(), Qt::WindowModal);
    const QString folder = ExternalFolderManager::shared().folderDisplayName();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(boxes.front()->informativeText().contains(folder));
    delete boxes.front();

    FirstImportAlert::showIfNeeded(&window, inline_); // a later import
    time.runPending();
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty());
}

TEST(FirstImportAlertTest, AWindowGoneBeforeTheFolderIsKnownGetsNoAlert)
{
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    std::function<void()> pending;
    auto window = std::make_unique<QWidget>();
    FirstImportAlert::showIfNeeded(window.get(), [&pending](std::function<void()> work) { pending = std::move(work); });
    window.reset();
    pending();
    time.runPending(); // nothing to present on, nothing happens
    SUCCEED();
}

} // namespace
