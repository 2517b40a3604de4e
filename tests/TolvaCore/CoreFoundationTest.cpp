// The core's groundwork: telemetry only to a handler, settings read fresh, the music folder follows the choice.
#include "CoreTestSupport.h"

#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Foundation/CoreTelemetry.h"
#include "TolvaCore/Foundation/Feature.h"
#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Foundation/TolvaCore.h"
#include "TolvaCore/Foundation/ExternalFolderProviding.h"
#include "TolvaKernel/KernelStorage.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/DefaultsStore.h"

#include <QSet>

#include <thread>

using namespace CoreTest;

namespace {

class CoreFoundationTest : public CoreFixture {};

TEST_F(CoreFoundationTest, TelemetryGoesOnlyToAnInstalledHandler)
{
    // Without a handler the call has nowhere to report to and must simply return. The vector is
    // declared after it, so only the later signals could ever be recorded.
    CoreTelemetry::signal(QStringLiteral("Playback.Reconcile")); // nothing installed: nothing happens
    std::vector<std::pair<QString, CoreTelemetry::Parameters>> received;
    // The handler captures the local vector by reference, so it must be uninstalled before the
    // test returns.
    CoreTelemetry::setHandler([&](const QString& name, const CoreTelemetry::Parameters& parameters) {
        received.emplace_back(name, parameters);
    });
    CoreTelemetry::signal(QStringLiteral("Playback.BoundaryGap"), {{"gap", "10-50ms"}});
    // An empty function uninstalls the handler. The signal sent after it must not be recorded,
    // which is why exactly one entry is expected below.
    CoreTelemetry::setHandler({});
    CoreTelemetry::signal(QStringLiteral("Playback.ItemFailure"));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, "Playback.BoundaryGap");
    EXPECT_EQ(received[0].second.value("gap"), "10-50ms");
    EXPECT_FALSE(CoreTelemetry::handler());
}

TEST_F(CoreFoundationTest, TheMultipeerFeatureReadsTheSettingEveryTime)
{
    EXPECT_FALSE(Feature::multipeer().evaluate());
    // The feature is evaluated before and after this write; a result remembered from the first
    // evaluation would still be false in the second.
    VeskKitCore::Defaults::setBool(true, DefaultsKey::enableMultipeer());
    EXPECT_TRUE(Feature::multipeer().evaluate());
}

TEST_F(CoreFoundationTest, TheMusicFolderFollowsTheChosenLibraryFolder)
{
    class Chosen final : public ExternalFolderProviding {
    public:
        std::optional<QUrl> currentFolderURL() const override { return QUrl::fromLocalFile("/chosen"); }
    };
    const auto chosen = std::make_shared<Chosen>();
    // Four threads install the provider at once, so the folder must still resolve correctly after
    // repeated and overlapping installations. They are joined before the folder is read.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { TolvaCore::installMusicFolderProvider(); });
    for (auto& thread : threads)
        thread.join();
    // The folder is chosen after the provider was installed, so the kernel has to ask for the
    // current choice at each read rather than keep the one it found at installation.
    ExternalFolderProviding::install(chosen);
    EXPECT_EQ(KernelStorage::musicFolderURL(), QUrl::fromLocalFile("/chosen"));
    ExternalFolderProviding::install({});
    EXPECT_NE(KernelStorage::musicFolderURL(), QUrl::fromLocalFile("/chosen")); // the default folder again
}

TEST_F(CoreFoundationTest, NamesAndLabels)
{
    EXPECT_EQ(CoreLabels::queueLabel(CoreLabels::libraryDatabase), "tolva.library.database");
}

TEST_F(CoreFoundationTest, SharedContainerKeysAreDistinctAndLiveInTheStandardStoreOutsideASandbox)
{
    const auto& keys = SharedContainerDefaults::allKeys();
    QSet<QString> raw;
    for (const auto& key : keys)
        raw.insert(key.rawValue);
    // Keys with the same raw string collapse into one set entry, so two of fifteen sharing a name
    // would leave 14 here. Adding a key means raising this number.
    EXPECT_EQ(raw.size(), 15);
    EXPECT_TRUE(raw.contains("Did Organize Tolva Folder First Time"));
    EXPECT_TRUE(raw.contains("IsEqualizerEnabled"));
    EXPECT_EQ(SharedContainerDefaults::peerName().rawValue, "Peer Name");
    EXPECT_FALSE(VeskKitCore::Defaults::boolFor(SharedContainerDefaults::didGenerateSharingIdentifier()));
    // The next expectation holds only outside a sandbox, so the test stops here if that condition
    // is not met.
    ASSERT_FALSE(KernelStorage::isSandboxed());
    // Addresses are compared: it has to be the very same store object, not one with equal
    // contents.
    EXPECT_EQ(&SharedContainerDefaults::defaults(), &VeskKitCore::DefaultsStore::standard());
}

} // namespace
