// The diagnostics report is written off the GUI thread, and the caller learns whether it was.
#include "Tolva/Settings/DiagnosticsExport.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QFile>

#include <gtest/gtest.h>

namespace DiagnosticsExportTesting {

using namespace Tolva;
using VeskKitCore::Defaults;

// Writes one report to a good path and one to a path that cannot be made, then reads the good one
// back. The writing runs as background work and the answer returns through the GUI thread's queue,
// so the test waits for the first and then runs the second by hand.
TEST(DiagnosticsExport, WritesTheReportOffTheGuiThreadAndTellsWhetherItWasWritten)
{
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    Defaults::setString(QStringLiteral("SESSION-KEY-77"), Defaults::Key(QStringLiteral("last.fm-sessionKey")));
    Defaults::setBool(true, Defaults::Key(QStringLiteral("Sticky repeat")));
    std::vector<bool> outcomes;
    const QString path = home.path() + QStringLiteral("/diagnostics.txt");
    // Folders cannot be made under /proc, so the second target fails for any user, even one with
    // full rights.
    for (const QString& target : {path, QStringLiteral("/proc/no-such-folder/d.txt")}) {
        DiagnosticsExport::writeTo(target, {}, [&outcomes](bool written) { outcomes.push_back(written); });
        // Taken before the wait: an unchanged count afterwards shows that the worker did not call
        // back from its own thread.
        const std::size_t before = outcomes.size();
        VeskKitCore::waitForBackgroundWork();
        EXPECT_EQ(outcomes.size(), before); // answered on the GUI thread's next turn
        time.runPending();
    }
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false}));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(report.contains(QStringLiteral("Sticky repeat: true")));
    EXPECT_TRUE(report.contains(QStringLiteral("Songs: 0")));
    // The session key was stored beside the repeat setting, and the report must list the one and
    // leave out the other.
    EXPECT_FALSE(report.contains(QStringLiteral("SESSION-KEY-77")));
}

} // namespace DiagnosticsExportTesting
