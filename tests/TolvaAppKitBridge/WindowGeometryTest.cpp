// Growing and restoring a scene's window for the inspector column, on a fake screen.
#include "TolvaAppKitBridge/WindowServices.h"

#include "Support/TemporaryHome.h"

#include <QSettings>
#include <QWidget>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace WindowGeometryTesting {
namespace {

using TolvaBridge::WindowGeometry;

// Grows and restores a real widget on a pretend screen of 1600 by 1000, supplied by the function
// given to WindowGeometry. A request finds its window through the sceneIdentifier property. The
// width actually added is kept in QSettings under the scene's key, and restore() takes it off
// again and removes the entry.
const QRect screen(0, 0, 1600, 1000);
const QString scene = QStringLiteral("org.tolva.Tolva.main");

class WindowGeometryTest : public ::testing::Test {
protected:
    WindowGeometryTest()
    {
        // The property carries a session prefix while requests name the bare scene, so a match has
        // to allow for the prefix.
        window.setProperty("sceneIdentifier", QStringLiteral("session-1:") + scene);
        window.setGeometry(100, 100, 800, 600);
    }

    // The width is a variant so that tests can also send text or an infinite number.
    void grow(const QVariant& delta, const QString& which = scene) { geometry.grow({{"sceneIdentifier", which}, {"deltaWidth", delta}}); }
    void restore(const QString& which = scene) { geometry.restore({{"sceneIdentifier", which}}); }

    TestSupport::TemporaryHome home;
    QWidget window;
    WindowGeometry geometry{[](const QWidget&) { return std::optional<QRect>(screen); }};
};

TEST_F(WindowGeometryTest, GrowthAddsUpAndIsRestoredExactly)
{
    grow(320);
    EXPECT_EQ(window.geometry(), QRect(100, 100, 1120, 600));
    grow(200);
    EXPECT_EQ(window.geometry(), QRect(100, 100, 1320, 600));
    EXPECT_EQ(geometry.grownBy(scene, window), 520);
    EXPECT_EQ(QSettings().value(WindowGeometry::storageKey(scene)).toDouble(), 520);
    restore();
    EXPECT_EQ(window.geometry(), QRect(100, 100, 800, 600));
    // Nothing is recorded any more, so a second restore must not shrink the window again.
    restore();
    EXPECT_EQ(window.width(), 800);
    EXPECT_FALSE(QSettings().contains(WindowGeometry::storageKey(scene)));
}

TEST_F(WindowGeometryTest, GrowthStaysOnTheScreen)
{
    window.setGeometry(1000, 100, 500, 600);
    grow(320);
    // The right edge would be at 1820, 220 too far, so the window moves left from 1000 to 780 and
    // gets its full 320.
    EXPECT_EQ(window.geometry(), QRect(780, 100, 820, 600));
    grow(2000);
    EXPECT_EQ(window.geometry(), QRect(0, 100, 1600, 600));
    // Counts what was really added, 1600 - 500, and not the 2320 asked for. Otherwise restoring
    // would not return to 500.
    EXPECT_EQ(geometry.grownBy(scene, window), 1100);
    restore();
    EXPECT_EQ(window.width(), 500);
}

TEST_F(WindowGeometryTest, AnUnknownSceneOrAMistypedRequestChangesNothing)
{
    QWidget other;
    other.setGeometry(0, 0, 300, 300);
    grow(320, QStringLiteral("org.tolva.Tolva.elsewhere"));
    grow(QStringLiteral("320"));
    grow(std::numeric_limits<double>::infinity());
    geometry.grow({{"deltaWidth", 320}});
    EXPECT_EQ(window.geometry(), QRect(100, 100, 800, 600));
    EXPECT_EQ(other.geometry(), QRect(0, 0, 300, 300));
    EXPECT_FALSE(QSettings().contains(WindowGeometry::storageKey(scene)));
}

TEST_F(WindowGeometryTest, AKeptGrowthIsUsedOnlyWhenItIsAWidthTheScreenCouldHaveAdded)
{
    struct Case {
        QVariant kept;
        int width;
    };
    const Case cases[] = {
        {300.0, 500},
        {QStringLiteral("nan"), 800},
        {QStringLiteral("inf"), 800},
        {-50.0, 800},
        {1e9, 800},
        {QStringLiteral("wide"), 800},
    };
    for (const Case& test : cases) {
        window.setGeometry(100, 100, 800, 600);
        QSettings().setValue(WindowGeometry::storageKey(scene), test.kept);
        // A new object has no growth in memory and must read the stored value, as after a restart.
        // Only 300 is plausible, giving 800 - 300 = 500.
        WindowGeometry relaunched{[](const QWidget&) { return std::optional<QRect>(screen); }};
        relaunched.restore({{"sceneIdentifier", scene}});
        EXPECT_EQ(window.width(), test.width) << test.kept.toString().toStdString();
        // The entry goes even when its value was refused, so a bad one is not read again.
        EXPECT_FALSE(QSettings().contains(WindowGeometry::storageKey(scene)));
    }
}

} // namespace
} // namespace WindowGeometryTesting
