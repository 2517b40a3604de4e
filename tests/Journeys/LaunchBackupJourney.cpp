// Focus: a backup the launch could not take is told in the main window, and the banner's Close button
// puts it away.
#include "Support/Journey.h"

#include <QDir>
#include <QFile>

namespace Journeys {
namespace {

class LaunchBackup : public Journey {};

TEST_F(LaunchBackup, AFailedBackupIsToldAndTheBannerCloses)
{
    // A file where the backups' folder belongs: nothing can be written below it.
    const QString support = home() + QStringLiteral("/.local/share/Tolva");
    ASSERT_TRUE(QDir().mkpath(support));
    QFile blocked(support + QStringLiteral("/Library Backups"));
    ASSERT_TRUE(blocked.open(QIODevice::WriteOnly));
    blocked.close();

    JourneyProgram& tolva = start();
    const Target told =
        Target("Tolva could not back up your library").of(QStringLiteral("widget")).in(QStringLiteral("main")).containing();
    const Answer banner = tolva.waitFor(told, 60'000);
    ASSERT_TRUE(banner) << banner << texts(QStringLiteral("main"));
    picture(QStringLiteral("launch-backup-failed"));

    const Answer closed = tolva.click(Target("Close").of(QStringLiteral("widget")).in(QStringLiteral("main")));
    ASSERT_TRUE(closed) << closed;
    EXPECT_TRUE(tolva.waitGone(told));
}

} // namespace
} // namespace Journeys
