// Launch bookkeeping writes first-launch defaults once and keeps the user's choices on later launches.
#include "TolvaCore/Shell/LaunchBookkeeping.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "Support/TemporaryHome.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <gtest/gtest.h>

namespace {

using Tolva::LaunchBookkeeping::run;
using VeskKitCore::Defaults;
namespace Key = Tolva::DefaultsKey;

// The argument is read as Latin-1, so the literals passed here stay plain ASCII. It reaches
// defaults that the tests address by their raw text, beside those that have an accessor in the Key
// namespace.
Defaults::Key key(const char* raw)
{
    return Defaults::Key(QString::fromLatin1(raw));
}

// GoogleTest builds a new fixture for each test, so the identifier counter starts again at zero.
// Within one test, several launches share that counter and whatever the earlier launches stored.
class LaunchBookkeepingTest : public ::testing::Test {
protected:
    // Only prepares the inputs of one launch; nothing is stored until they are passed to run, so a
    // test can still change a field, as the peer name test does with isDesktop.
    Tolva::LaunchBookkeepingInputs launchAt(const char* isoInstant, const char* version = "7.1")
    {
        Tolva::LaunchBookkeepingInputs inputs;
        inputs.launchInstant = QDateTime::fromString(QString::fromLatin1(isoInstant), Qt::ISODate);
        inputs.shortVersion = QString::fromLatin1(version);
        inputs.defaultTint = QColor(0xff, 0x2d, 0x55);
        inputs.deviceModelName = QStringLiteral("Computer");
        // The counter rises before it is used, so the first call gives ID-1 and a second would
        // give ID-2. That makes a needless second identifier visible in sharingIdentifier. The
        // closure holds the fixture's address, so the inputs must not outlive the test.
        inputs.makeIdentifier = [this] { return QStringLiteral("ID-%1").arg(++identifiers_); };
        return inputs;
    }

    TestSupport::TemporaryHome home_;
    int identifiers_ = 0;
};

TEST_F(LaunchBookkeepingTest, FirstLaunchWritesItsDefaultsAndDates)
{
    run(launchAt("2026-01-02T10:00:00Z"));
    EXPECT_EQ(Defaults::integerFor(Key::launchCount()), 1);
    // The per-version counter's key is launchCount followed directly by the short version, here
    // the 7.1 that launchAt uses by default.
    EXPECT_EQ(Defaults::integerFor(key("launchCount7.1")), 1);
    EXPECT_EQ(Defaults::dateFor(Key::firstLaunchDate()), Defaults::dateFor(Key::currentLaunchDate()));
    EXPECT_FALSE(Defaults::hasValue(Key::previousLaunchDate()));
    EXPECT_TRUE(Defaults::boolFor(Key::didSetInitialDefaults()));
    EXPECT_TRUE(Defaults::boolFor(key("enableLiquidGlass")));
    EXPECT_TRUE(Defaults::boolFor(key("rememberLastPlaybackTime")));
    EXPECT_EQ(Defaults::integerFor(key("randomSongsDeletedCount")), 10);
    EXPECT_EQ(Defaults::integerFor(Key::albumGroupingInLibrary()), 1);
    EXPECT_TRUE(Defaults::boolFor(key("helloEnabled")));
    EXPECT_FALSE(Defaults::boolFor(key("startOnHello")));
    EXPECT_TRUE(Defaults::boolFor(key("utilityListRecentPlayed")));
    EXPECT_TRUE(Defaults::boolFor(key("utilityListRecentAdded")));
    EXPECT_EQ(Defaults::stringFor(key("sharingIdentifier")), QStringLiteral("ID-1"));
}

TEST_F(LaunchBookkeepingTest, LaterLaunchKeepsTheUsersChoicesAndMovesTheDates)
{
    run(launchAt("2026-01-02T10:00:00Z"));
    // Both values are the reverse of what the first launch wrote, true for glass and false for
    // startOnHello, so a second writing of the defaults would break both expectations below.
    Defaults::setBool(false, key("enableLiquidGlass"));
    Defaults::setBool(true, key("startOnHello"));
    run(launchAt("2026-01-03T11:00:00Z"));
    EXPECT_EQ(Defaults::integerFor(Key::launchCount()), 2);
    // The second launch moves the earlier current date into the previous date. With only two
    // launches, the previous and the first date are therefore the same instant, 2 January at
    // 10:00.
    EXPECT_EQ(Defaults::dateFor(Key::previousLaunchDate()),
              QDateTime::fromString(QStringLiteral("2026-01-02T10:00:00Z"), Qt::ISODate));
    EXPECT_EQ(Defaults::dateFor(Key::firstLaunchDate()),
              QDateTime::fromString(QStringLiteral("2026-01-02T10:00:00Z"), Qt::ISODate));
    EXPECT_FALSE(Defaults::boolFor(key("enableLiquidGlass")));
    EXPECT_TRUE(Defaults::boolFor(key("startOnHello")));
    // The identifier is made once.
    EXPECT_EQ(Defaults::stringFor(key("sharingIdentifier")), QStringLiteral("ID-1"));
}

TEST_F(LaunchBookkeepingTest, AnOlderInstallationGetsOnlyTheHomeScreenDefaults)
{
    // A stored count without the initial defaults flag stands for an installation that has
    // launched before. The run then skips the first-launch defaults but still fills in the hello
    // ones.
    Defaults::setInteger(5, Key::launchCount());
    run(launchAt("2026-01-02T10:00:00Z"));
    EXPECT_TRUE(Defaults::boolFor(key("helloEnabled")));
    EXPECT_TRUE(Defaults::boolFor(key("didSetHelloDefaults")));
    // Asks for presence, not value: a stored false would also read as false, while the rule is
    // that the key is not written at all.
    EXPECT_FALSE(Defaults::hasValue(Key::didSetInitialDefaults()));
    EXPECT_FALSE(Defaults::hasValue(Key::firstLaunchDate()));
}

TEST_F(LaunchBookkeepingTest, VersionSixFirstLaunchTurnsGlassOnOnce)
{
    // A total of 3 with no launchCount6.0 makes the next run the first of version 6.0, though not
    // the first launch of all.
    Defaults::setInteger(3, Key::launchCount());
    Defaults::setBool(false, key("enableLiquidGlass"));
    run(launchAt("2026-01-02T10:00:00Z", "6.0"));
    EXPECT_TRUE(Defaults::boolFor(key("enableLiquidGlass")));
    // Switched off again after the forced change. The second 6.0 launch finds its version already
    // counted, leaves the switch alone and brings launchCount6.0 to 2.
    Defaults::setBool(false, key("enableLiquidGlass"));
    run(launchAt("2026-01-03T10:00:00Z", "6.0"));
    EXPECT_FALSE(Defaults::boolFor(key("enableLiquidGlass")));
    EXPECT_EQ(Defaults::integerFor(key("launchCount6.0")), 2);
}

TEST_F(LaunchBookkeepingTest, APeerNameEqualToTheModelNameIsDropped)
{
    // The name goes only when both conditions hold: a desktop, and a stored name equal to the
    // model name "Computer" from launchAt. The second row breaks the equality and the third the
    // desktop condition.
    const struct {
        const char* stored;
        bool desktop;
        bool kept;
    } cases[] = {{"Computer", true, false}, {"Ana's laptop", true, true}, {"Computer", false, true}};
    for (const auto& testCase : cases) {
        // Stored anew on each pass, because the first row's run removes it. The other defaults
        // carry over from row to row.
        Defaults::setString(QString::fromLatin1(testCase.stored), key("Peer Name"));
        auto inputs = launchAt("2026-01-02T10:00:00Z");
        inputs.isDesktop = testCase.desktop;
        run(inputs);
        EXPECT_EQ(Defaults::hasValue(key("Peer Name")), testCase.kept) << testCase.stored << testCase.desktop;
    }
}

TEST_F(LaunchBookkeepingTest, CloudSyncIsOnUnlessTurnedOff)
{
    // Asked before anything is stored, so a missing value has to count as on; only a stored false
    // turns it off.
    EXPECT_TRUE(Tolva::LaunchBookkeeping::syncLikesAndSettings());
    Defaults::setBool(false, key("syncLikesAndSettings"));
    EXPECT_FALSE(Tolva::LaunchBookkeeping::syncLikesAndSettings());
}

} // namespace
