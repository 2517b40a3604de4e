// Shared folder mirrors run only with their switch on and a folder chosen.
#include "TolvaCore/Sync/SharedFolderMirrors.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "TolvaCore/Foundation/SharedContainerDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tolva;
using namespace Tolva::Sync;
using VeskKitCore::Defaults;

namespace {

// Likes and settings have a mirror each, and both must start and stop together.
TEST(SharedFolderMirrors, OnOnlyWithTheSwitchAndAFolder)
{
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    QTemporaryDir folder;
    Defaults::setString(QStringLiteral("DEVICE-1"), SharedContainerDefaults::sharingIdentifier());
    SharedFolderMirrors mirrors({});
    // Nothing has been set yet, so applying must start neither.
    mirrors.apply();
    EXPECT_FALSE(mirrors.flags().isStarted());
    EXPECT_FALSE(mirrors.settings().isStarted());

    struct Step {
        std::optional<QString> folder;
        bool switchOn;
        bool started;
    };
    // The steps run in order on the same object, so each tests a change from the one before,
    // including starting again after a stop. An empty folder and an unset one both count as none.
    const Step steps[] = {
        {folder.path(), true, true},
        {folder.path(), false, false},
        {folder.path(), true, true},
        {QString(), true, false},
        {std::nullopt, true, false},
        {folder.path(), true, true},
    };
    for (const Step& step : steps) {
        Defaults::setString(step.folder, SharedFolderMirrors::folderKey());
        Defaults::setBool(step.switchOn, Defaults::Key(QStringLiteral("syncLikesAndSettings")));
        // No further call to apply: the mirrors must notice the changed settings themselves.
        time.runPending();
        EXPECT_EQ(mirrors.flags().isStarted(), step.started) << step.folder.value_or("none").toStdString() << step.switchOn;
        EXPECT_EQ(mirrors.settings().isStarted(), step.started);
        if (step.started) {
            // The store holds an absolute path, so the expected one is normalised likewise.
            EXPECT_EQ(mirrors.store().folder(), QDir(folder.path()).absolutePath());
        }
    }
    mirrors.finish();
}

} // namespace
