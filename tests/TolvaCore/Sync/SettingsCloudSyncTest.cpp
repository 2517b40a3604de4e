// Synced settings push local changes and take pulled values only of the right type; local-only ones stay.
#include "TolvaCore/Sync/FolderKeyValueStore.h"
#include "TolvaCore/Sync/SettingsCloudSync.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "VeskKitCore/Defaults/Defaults.h"

#include <QColor>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tolva;
using namespace Tolva::Sync;
using VeskKitCore::Defaults;

namespace {

// Two stores share one folder: the mirror works on one, and tests write through the other as a
// second device would. A value written there reaches the mirror once its own store synchronizes.
class SettingsCloudSyncTest : public testing::Test {
protected:
    SettingsCloudSyncTest()
    {
        store.setFolder(folder.path());
        // Another device's copy of the folder, as a sync tool leaves it.
        otherDevice.setFolder(folder.path());
    }

    // Pending notices are delivered first, because they are what starts the delay before a pass.
    // Moving the clock first would let the time go by before the delay had begun. The extra 0.1 s
    // puts the clock safely past the limit.
    void reconcileSoon()
    {
        time.runPending();
        time.advanceSeconds(SettingsCloudSync::debounceSeconds + 0.1);
    }
    // Shared keys are the setting's own name behind "settings.". Empty means the store holds no
    // such value.
    std::optional<QVariant> shared(const QString& raw) { return store.value(QStringLiteral("settings.") + raw); }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    QTemporaryDir folder;
    FolderKeyValueStore store;
    FolderKeyValueStore otherDevice;
    // Takes the store it works on, so it has to be declared after it; it is then also destroyed
    // before it.
    SettingsCloudSync mirror{store};
};

TEST_F(SettingsCloudSyncTest, ALocalChangeIsPushedAndLeavesThePendingSet)
{
    mirror.start(SettingsCloudSync::mirroredKeys());
    // Lets the pass that follows the start finish, so the push checked below can only come from
    // the change made next.
    reconcileSoon();
    Defaults::setBool(true, DefaultsKey::darkMode());
    // Delivers the change notice without moving the clock. The setting is then noted as pending
    // but not yet pushed, which is the state the next line checks.
    time.runPending();
    EXPECT_TRUE(SettingsCloudSync::pending().contains(QStringLiteral("Dark mode")));
    reconcileSoon();
    EXPECT_EQ(shared(QStringLiteral("Dark mode")), QVariant(true));
    EXPECT_TRUE(SettingsCloudSync::pending().isEmpty());
    // An empty set is no array.
    EXPECT_FALSE(Defaults::hasValue(SettingsCloudSync::pendingKey()));
}

// Goes through both refusals and accepted values for a flag, a colour and a number. A refused
// value must leave the local setting alone and must not be overwritten in the shared store either.
TEST_F(SettingsCloudSyncTest, PulledValuesAreTakenOnlyWithTheirSettingsType)
{
    // Gives each setting a local value first, so a wrongly accepted one would show as a change.
    Defaults::setBool(false, DefaultsKey::darkMode());
    Defaults::setColor(QColor(0x10, 0x20, 0x30), DefaultsKey::tintColor());
    Defaults::setInteger(4, DefaultsKey::tintColorPreference());
    // Set before this device ever shared them: not changes to push.
    time.runPending();
    // The three settings above must not count as local changes. If they were pending, the mirror
    // would push them instead of taking the shared values, and the accepted rows would fail.
    Defaults::setArray(std::nullopt, SettingsCloudSync::pendingKey());
    struct Case {
        const char* raw;
        QVariant shared;
        bool taken;
    };
    // The wrong types come first, then the right ones for the same settings. The text "4" is
    // refused although the local number is 4, so text is not converted to a number. A colour is
    // shared as text with alpha first: #ff112233 is opaque 11 22 33.
    const Case cases[] = {
        {"Dark mode", QVariant(QStringLiteral("yes")), false},
        {"Tint color", QVariant(12), false},
        {"Tint color preference", QVariant(QStringLiteral("4")), false},
        {"Dark mode", QVariant(true), true},
        {"Tint color", QVariant(QStringLiteral("#ff112233")), true},
        {"Tint color preference", QVariant(7), true},
    };
    mirror.start(SettingsCloudSync::mirroredKeys());
    for (const Case& c : cases) {
        const DefaultsKeyCatalogue::Entry& entry = *DefaultsKeyCatalogue::entryFor(Defaults::Key(QLatin1String(c.raw)));
        const std::optional<QVariant> before = SettingsCloudSync::localValue(entry);
        otherDevice.setValue(QStringLiteral("settings.") + QLatin1String(c.raw), c.shared);
        // The other store wrote into the folder behind this one's back; synchronizing makes this
        // one notice the new value.
        store.synchronize();
        reconcileSoon();
        const std::optional<QVariant> after = SettingsCloudSync::localValue(entry);
        if (c.taken)
            EXPECT_NE(after, before) << c.raw;
        else
            EXPECT_EQ(after, before) << c.raw;
        // Never pending: a pull is no local change, and a refused value is not pushed over.
        EXPECT_TRUE(SettingsCloudSync::pending().isEmpty()) << c.raw;
    }
    EXPECT_TRUE(Defaults::boolFor(DefaultsKey::darkMode()));
    EXPECT_EQ(Defaults::colorFor(DefaultsKey::tintColor()), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(Defaults::integerFor(DefaultsKey::tintColorPreference()), 7);
}

// A map holding lists must compare equal to its shared form once stored locally. If it did not,
// each pass would see a difference and treat it as a change made here.
TEST_F(SettingsCloudSyncTest, AMapPulledOnceStaysEqual)
{
    // The second list is empty on purpose: it has to survive storing as an empty list and not
    // vanish from the map.
    const QVariantMap order{{QStringLiteral("Library section order: Shown"), QVariantList{QStringLiteral("Songs")}},
                            {QStringLiteral("Library section order: Hidden"), QVariantList{}}};
    otherDevice.setValue(QStringLiteral("settings.Library section order"), order);
    mirror.start(SettingsCloudSync::mirroredKeys());
    reconcileSoon();
    const auto& entry = *DefaultsKeyCatalogue::entryFor(DefaultsKey::librarySectionOrder());
    EXPECT_EQ(SettingsCloudSync::localValue(entry), QVariant(order));
    // Equal now: nothing is pending and the next pass writes nothing back.
    otherDevice.remove(QStringLiteral("settings.Dark mode"));
    // Brings on another look at the store after the map was taken, so that the local and shared
    // forms are compared once more.
    store.synchronize();
    reconcileSoon();
    EXPECT_TRUE(SettingsCloudSync::pending().isEmpty());
}

// When local and shared values differ at the start, the mirror has to know which side changed.
// Both were false at the last pass and the change to true was made here, so the local value wins
// although the mirror was not running to see it.
TEST_F(SettingsCloudSyncTest, ASettingChangedWhileStoppedIsPushedNotReplaced)
{
    otherDevice.setValue(QStringLiteral("settings.Dark mode"), false);
    Defaults::setBool(false, DefaultsKey::darkMode());
    mirror.start(SettingsCloudSync::mirroredKeys());
    reconcileSoon();
    mirror.stop();
    Defaults::setBool(true, DefaultsKey::darkMode());
    reconcileSoon();
    // Nothing is pushed while stopped, even after the usual delay has passed.
    EXPECT_EQ(shared(QStringLiteral("Dark mode")), QVariant(false));
    mirror.start(SettingsCloudSync::mirroredKeys());
    reconcileSoon();
    // Checked on both sides, since a pull would make the two equal as well, only with the wrong
    // value.
    EXPECT_TRUE(Defaults::boolFor(DefaultsKey::darkMode()));
    EXPECT_EQ(shared(QStringLiteral("Dark mode")), QVariant(true));
}

TEST_F(SettingsCloudSyncTest, TheNearbySwitchAndUnlistedSettingsStayLocal)
{
    // The catalogue itself marks this setting as mirrored, so keeping it local is the mirror's own
    // exception. Without this check the test could pass merely because the catalogue had changed.
    ASSERT_TRUE(DefaultsKeyCatalogue::entryFor(DefaultsKey::enableMultipeer())->mirroredToCloud);
    mirror.start(SettingsCloudSync::mirroredKeys());
    otherDevice.setValue(QStringLiteral("settings.Enable Multipeer"), true);
    Defaults::setBool(false, DefaultsKey::enableMultipeer());
    // This setting is not among the mirrored keys, so its change must neither become pending nor
    // reach the shared store.
    Defaults::setInteger(3, DefaultsKey::launchCount());
    reconcileSoon();
    // The shared true was not pulled over the local false.
    EXPECT_FALSE(Defaults::boolFor(DefaultsKey::enableMultipeer()));
    EXPECT_TRUE(SettingsCloudSync::pending().isEmpty());
    EXPECT_FALSE(shared(QStringLiteral("launchCount")));
}

// A change made while the folder is gone must wait and go out once the folder is back.
TEST_F(SettingsCloudSyncTest, AMissingFolderKeepsPendingSettings)
{
    mirror.start(SettingsCloudSync::mirroredKeys());
    reconcileSoon();
    const QString path = folder.path();
    // Removed while the mirror is running, after a first pass that still found the folder.
    ASSERT_TRUE(folder.remove());
    Defaults::setBool(true, DefaultsKey::darkMode());
    reconcileSoon();
    EXPECT_EQ(mirror.status(), SettingsCloudSync::Status::unavailable);
    // An attempt without a folder must not count as a push, or the change would be lost.
    EXPECT_TRUE(SettingsCloudSync::pending().contains(QStringLiteral("Dark mode")));
    ASSERT_TRUE(QDir().mkpath(path));
    // The folder is back at the same path, but empty. Synchronizing makes the store look again,
    // and the pending setting is then written without any new local change.
    store.synchronize();
    reconcileSoon();
    EXPECT_EQ(shared(QStringLiteral("Dark mode")), QVariant(true));
    QDir(path).removeRecursively();
}

} // namespace
