// The desktop plug-in is loaded only from the program's folder and only an object answering the window message.
#include "Tolva/Plugin/BridgeCallables.h"
#include "Tolva/Plugin/InspectorManager.h"
#include "Tolva/Plugin/PluginLocation.h"

#include "Support/TemporaryHome.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// A plug-in object as the desktop plug-in would offer it.
class FakeBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant isUpdaterAvailable MEMBER updaterAvailable)

public:
    // A QVariant and not a bool, so that a test can offer a value of the wrong type.
    QVariant updaterAvailable = false;
    // The messages in the order they came, so that tests can check the sequence as well as the
    // content.
    QStringList received;
    QVariantMap dockMenu;
    // Starts with a word no channel uses, which tells a channel never set from one set to the
    // empty string.
    QString channel = QStringLiteral("unset");

    Q_INVOKABLE void configureMainWindowEffectForSceneIdentifier(const QVariant& identifier)
    {
        received << QStringLiteral("effect:") + identifier.toString();
    }
    Q_INVOKABLE void configureDockMenu(const QVariant& description)
    {
        received << QStringLiteral("dock");
        dockMenu = description.toMap();
    }
    Q_INVOKABLE void configureMenuAlternates() { received << QStringLiteral("alternates"); }
    Q_INVOKABLE void startUpdater() { received << QStringLiteral("startUpdater"); }
    Q_INVOKABLE void setUpdateChannel(const QVariant& value) { channel = value.toString(); }

signals:
    // Has the form of a message without arguments, but as a signal it must not count as one the
    // object answers.
    void performCloseOnKeyWindow();
};

// Answers the dock menu message but not the window message, so it must be turned away; the counter
// shows whether it was called all the same.
class NotABridge : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void configureDockMenu(const QVariant&) { ++dockMenus; }
    int dockMenus = 0;
};

TEST(PluginBridgeTest, AnObjectIsAdmittedOnlyWhenItAnswersTheWindowMessage)
{
    InspectorManager manager;
    NotABridge other;
    EXPECT_EQ(manager.bind(&other, {}), InspectorManager::Outcome::notAdmitted);
    EXPECT_FALSE(manager.bridge());
    // The object would have answered this message, so a count of 0 shows that admission is decided
    // before anything is sent.
    EXPECT_EQ(other.dockMenus, 0);

    FakeBridge bridge;
    EXPECT_EQ(manager.bind(&bridge, {}), InspectorManager::Outcome::bound);
    ASSERT_TRUE(manager.bridge());
    // The whole list is compared: the dock menu goes first, then the window effect, and the menu
    // alternates are not yet there because they wait for the event loop.
    EXPECT_EQ(bridge.received, (QStringList{QStringLiteral("dock"), QStringLiteral("effect:") + QString::fromLatin1(InspectorManager::mainSceneIdentifier)}));
    QCoreApplication::processEvents(); // one turn later, the menu alternates
    EXPECT_TRUE(bridge.received.contains(QStringLiteral("alternates")));
}

TEST(PluginBridgeTest, MessagesNotAnsweredAreSkippedAndSignalsAreNotMessages)
{
    FakeBridge bridge;
    AppKitBridgeProxy proxy(&bridge);
    // The colon stands for one argument, as in Objective-C selectors, so this name matches the
    // method taking one value while the bare name asks for one taking none.
    EXPECT_TRUE(proxy.answers(QStringLiteral("configureDockMenu:")));
    EXPECT_FALSE(proxy.answers(QStringLiteral("configureDockMenu")));    // another arity
    EXPECT_FALSE(proxy.answers(QStringLiteral("performCloseOnKeyWindow"))); // a signal
    // A message the object lacks gives false and no failure, so callers may send without asking
    // first.
    EXPECT_FALSE(proxy.send(QStringLiteral("showSettingsWindow")));
    proxy.configureMainWindowEffect(QStringLiteral("main"));
    EXPECT_EQ(bridge.received, QStringList{QStringLiteral("effect:main")});
}

TEST(PluginBridgeTest, TheUpdaterStartsOnTheChosenChannelOnlyWhenAvailable)
{
    // The update channel is a stored default, so the test works in a temporary home.
    TestSupport::TemporaryHome home;
    const VeskKitCore::Defaults::Key channelKey(QStringLiteral("macUpdateChannel"));
    // A row holds what the plug-in says of its updater, the stored channel or none, and the
    // channel that must arrive. Only a stored 1 gives "beta"; 0, 2 and nothing stored give the
    // empty string, and "unset" means that no channel was sent.
    const struct {
        QVariant available;
        std::optional<qint64> channel;
        const char* expected;
    } cases[] = {
        {true, 1, "beta"}, {true, 0, ""}, {true, 2, ""}, {true, std::nullopt, ""},
        {QStringLiteral("yes"), 1, "unset"}, // not a Boolean: no updater
        {false, 1, "unset"},
    };
    for (const auto& testCase : cases) {
        // The key outlives a turn of the loop, so a row without a channel has to clear what the
        // row before it stored.
        if (testCase.channel)
            VeskKitCore::Defaults::setInteger(*testCase.channel, channelKey);
        else
            VeskKitCore::Defaults::setString(std::nullopt, channelKey);
        FakeBridge bridge;
        bridge.updaterAvailable = testCase.available;
        InspectorManager manager;
        manager.bind(&bridge, {});
        EXPECT_EQ(bridge.channel, QString::fromLatin1(testCase.expected));
        // Starting the updater and setting its channel go together, so the expected channel also
        // tells whether the start must have been sent.
        EXPECT_EQ(bridge.received.contains(QStringLiteral("startUpdater")), QString::fromLatin1(testCase.expected) != QLatin1String("unset"));
    }
}

TEST(PluginBridgeTest, TheDockMenuCarriesItsHandlersAndAFreshState)
{
    int playPauses = 0;
    bool playing = false;
    DockMenuSource dock;
    dock.playPause = [&] { ++playPauses; };
    // The state is built inside the function and reads playing by reference, so a later run of the
    // same provider sees the new value.
    dock.state = [&] { return InspectorManager::dockState({true, QStringLiteral("Song"), QString(), QStringLiteral("Ana"), playing}); };
    const QVariantMap description = InspectorManager::dockMenuDescription(dock);
    // The type is checked before the handler is taken out, since value() on a variant of another
    // type would give a default-made action and the run would prove nothing.
    ASSERT_TRUE(description.value(QStringLiteral("playPauseHandler")).canConvert<BridgeAction>());
    description.value(QStringLiteral("playPauseHandler")).value<BridgeAction>().run();
    EXPECT_EQ(playPauses, 1);
    // Handlers the program did not give still exist and do nothing.
    description.value(QStringLiteral("searchHandler")).value<BridgeAction>().run();
    const auto provider = description.value(QStringLiteral("stateProvider")).value<BridgeStateProvider>();
    EXPECT_EQ(provider.run().value(QStringLiteral("artistName")).toString(), QStringLiteral("Ana"));
    playing = true;
    // The title of the empty state is the one for not playing. Once playing is true the same
    // provider must answer with another, which a state stored when the menu was described could
    // not do.
    EXPECT_NE(provider.run().value(QStringLiteral("playPauseTitle")), InspectorManager::dockState({}).value(QStringLiteral("playPauseTitle")));
    // Nothing else than the exact callable type counts.
    EXPECT_FALSE(description.value(QStringLiteral("previousTitle")).canConvert<BridgeAction>());
}

TEST(PluginBridgeTest, DockStateWithoutASong)
{
    const QVariantMap state = InspectorManager::dockState({});
    // Without a song the title and artist keys are left out altogether. QVariantMap keeps its keys
    // sorted, so the order here is fixed.
    EXPECT_EQ(state.keys(), (QStringList{QStringLiteral("hasSong"), QStringLiteral("playPauseTitle")}));
    const QVariantMap nameless = InspectorManager::dockState({true, QString(), QString(), QString(), false});
    EXPECT_EQ(nameless.value(QStringLiteral("artistName")).toString(), QString());
}

// Lets a temporary folder stand for the program's own, so that a test can put the built plug-in
// there and set the modes of both freely.
class PluginLocationTest : public ::testing::Test {
protected:
    QString folder() const { return dir_.path(); }
    QString plugin() const { return QDir(folder()).filePath(QString::fromLatin1(PluginLocation::fileName)); }
    // The helpers return void because a failing ASSERT leaves a function with a plain return; it
    // ends the helper, not the test that called it.
    void copyBuiltPlugin() const { ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVA_BUILT_PLUGIN), plugin())); }
    static void setMode(const QString& path, QFile::Permissions permissions) { ASSERT_TRUE(QFile::setPermissions(path, permissions)); }

    QTemporaryDir dir_;
};

// Mode 0755: anyone may read and run, and only the owner may write.
constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                         | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

TEST_F(PluginLocationTest, OnlyAFileOfTheProgramsOwnFolderMayBeLoaded)
{
    EXPECT_EQ(PluginLocation::check(folder()).refusal, PluginLocation::Refusal::missing);
    copyBuiltPlugin();
    // Both modes are set outright, so the result does not hang on the umask or on the mode the
    // built file was copied with.
    setMode(folder(), ownerOnly);
    setMode(plugin(), ownerOnly);
    EXPECT_FALSE(PluginLocation::check(folder()).refusal);

    setMode(plugin(), ownerOnly | QFile::WriteOther);
    EXPECT_EQ(PluginLocation::check(folder()).refusal, PluginLocation::Refusal::writableByOthers);
    setMode(plugin(), ownerOnly);
    // The folder counts as much as the file: whoever may write to a folder can replace a file in
    // it, whatever that file's own mode.
    setMode(folder(), ownerOnly | QFile::WriteGroup);
    EXPECT_EQ(PluginLocation::check(folder()).refusal, PluginLocation::Refusal::writableByOthers);
    // The good mode is put back so that the next refusal can come only from the link.
    setMode(folder(), ownerOnly);

    // A link to a file elsewhere is refused.
    QTemporaryDir elsewhere;
    const QString outside = QDir(elsewhere.path()).filePath(QStringLiteral("other.so"));
    // Moving the file instead of copying it frees its name for the link, which then leads to the
    // very file accepted above.
    ASSERT_TRUE(QFile::rename(plugin(), outside));
    ASSERT_TRUE(QFile::link(outside, plugin()));
    EXPECT_EQ(PluginLocation::check(folder()).refusal, PluginLocation::Refusal::outsideFolder);
}

TEST_F(PluginLocationTest, TheBuiltPluginIsBoundFromTheProgramsFolderOnly)
{
    copyBuiltPlugin();
    setMode(folder(), ownerOnly);
    setMode(plugin(), ownerOnly);
    InspectorManager manager;
    // Goes the whole way with the real library: the location is checked, the plug-in loaded and
    // its object bound.
    EXPECT_EQ(manager.setup({}, folder()), InspectorManager::Outcome::bound);
    ASSERT_TRUE(manager.bridge());
    EXPECT_FALSE(manager.bridge()->boolValue(QStringLiteral("isSettingsWindowVisible")));
    QTemporaryDir empty;
    InspectorManager another;
    // A folder without the plug-in is an ordinary outcome, told apart from a refusal, and the same
    // manager can be set up again afterwards.
    EXPECT_EQ(another.setup({}, empty.path()), InspectorManager::Outcome::absent);
    // A folder others may write to is not the program's own.
    QTemporaryDir shared;
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVA_BUILT_PLUGIN), QDir(shared.path()).filePath(QString::fromLatin1(PluginLocation::fileName))));
    // The mode is changed only after the copy, so the file is in place and the folder's write
    // permission is what the check meets.
    setMode(shared.path(), ownerOnly | QFile::WriteOther);
    EXPECT_EQ(another.setup({}, shared.path()), InspectorManager::Outcome::refused);
    EXPECT_FALSE(another.bridge());
}

} // namespace

#include "PluginBridgeTest.moc"
