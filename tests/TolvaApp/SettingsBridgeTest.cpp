// The plug-in's settings side: only its own rows are stored, a device name is cut, only local folders taken.
#include "Tolva/Plugin/BridgeCallables.h"
#include "Tolva/Plugin/SettingsManager.h"

#include "PreferenceNodes.h"
#include "Support/TemporaryHome.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using VeskKitCore::Defaults;

// The settings side of the desktop plug-in, as the program reaches it.
class FakeSettingsWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant isSettingsWindowVisible MEMBER visible)

public:
    // Read by name through the isSettingsWindowVisible property, so a test hides the window by
    // setting this to false.
    QVariant visible = false;
    int shows = 0;
    // One entry for each description received; the tests tell a re-send by the growing size.
    std::vector<QVariantList> sent;
    // The handlers and completions are kept so that a test can run them as the window would after
    // a user's action.
    BridgePreferenceHandler change;
    BridgeIdHandler action;
    QVariantMap textInput;
    BridgeFolderCompletion folder;
    QStringList channels;

    // Opening also makes the window visible, which is the condition for later re-sends.
    Q_INVOKABLE void showSettingsWindow()
    {
        ++shows;
        visible = true;
    }
    Q_INVOKABLE void updateSettings(const QVariant& sections) { sent.push_back(sections.toList()); }
    // The handler arrives wrapped in a QVariant; value() would give a default-constructed one if
    // the type did not match.
    Q_INVOKABLE void setPreferenceChangeHandler(const QVariant& handler) { change = handler.value<BridgePreferenceHandler>(); }
    Q_INVOKABLE void setActionHandler(const QVariant& handler) { action = handler.value<BridgeIdHandler>(); }
    Q_INVOKABLE void showTextInputAlertWithParams(const QVariant& parameters) { textInput = parameters.toMap(); }
    Q_INVOKABLE void showFolderPickerWithCompletion(const QVariant& completion) { folder = completion.value<BridgeFolderCompletion>(); }
    Q_INVOKABLE void setUpdateChannel(const QVariant& channel) { channels << channel.toString(); }
};

// Handed to the manager as a function, so the stored device name is read again whenever a tree is
// built. The order of General's rows matters to the tests: 0 is the switch, 1 the update channel,
// 2 the device name and 3 the location.
PreferenceTree settingsTree()
{
    const auto make = &PreferenceNodesTesting::node;
    auto channel = make(PreferenceNode::Kind::multipleChoice, QStringLiteral("Updates"), QStringLiteral("macUpdateChannel"));
    channel->optionLabels = {QStringLiteral("Stable"), QStringLiteral("Beta")};
    auto peer = make(PreferenceNode::Kind::naming, QStringLiteral("Device Name"), QStringLiteral("Peer Name"));
    // Until a name is stored the row shows Desk, which the prompt test expects as its default
    // value.
    peer->value = Defaults::stringFor(Defaults::Key(QStringLiteral("Peer Name"))).value_or(QStringLiteral("Desk"));
    auto location = make(PreferenceNode::Kind::naming, QStringLiteral("Location"), QString());
    auto general = make(PreferenceNode::Kind::group, QStringLiteral("General"), QString());
    general->symbolName = QStringLiteral("gear");
    general->iconColor = QColor(Qt::gray);
    general->children = {make(PreferenceNode::Kind::boolean, QStringLiteral("Gapless"), QStringLiteral("gapless")), channel, peer, location};
    auto root = make(PreferenceNode::Kind::group, QStringLiteral("Settings"), QString());
    root->children = {general};
    return {make(PreferenceNode::Kind::group, QStringLiteral("Appearance"), QString()), root};
}

// Digs the id of a row out of the first section sent. value() returns an empty default where
// something is missing, so a wrong row gives an empty id instead of a crash.
QString rowId(const QVariantList& sections, int row)
{
    return sections.value(0).toMap().value(QStringLiteral("preferences")).toList().value(row).toMap().value(QStringLiteral("id")).toString();
}

// Holds a bridged manager with its window already open, plus the two event sources whose signals
// make it send again.
class SettingsBridgeTest : public ::testing::Test {
protected:
    // Opening shows the window once and sends one description, so the tests count re-sends from a
    // size of 1.
    void SetUp() override
    {
        manager = std::make_unique<SettingsManager>(settingsTree, [this](const QString& folder) { chosen << folder; }, &nearby, &folders);
        ASSERT_TRUE(manager->setup(&window));
        manager->openSettingsWindow();
        ASSERT_EQ(window.shows, 1);
        ASSERT_EQ(window.sent.size(), 1u);
    }

    // Runs the queued work, which is where re-sends after a change or a signal are made.
    void settle() { QCoreApplication::processEvents(); }

    TestSupport::TemporaryHome home;
    // The window and both event sources are declared before the manager that receives pointers to
    // them, so they outlive it.
    FakeSettingsWindow window;
    Multipeer::NearbyEvents nearby;
    ExternalFolderEvents folders;
    std::unique_ptr<SettingsManager> manager;
    QStringList chosen;
};

TEST(SettingsBridgeWithoutWindowTest, AnObjectWithoutASettingsWindowIsNotBridged)
{
    // A plain QObject has none of the settings methods, so setup() refuses it.
    QObject other;
    SettingsManager manager(settingsTree);
    EXPECT_FALSE(manager.setup(&other));
    manager.openSettingsWindow(); // does nothing
    EXPECT_FALSE(manager.isBridged());
}

TEST_F(SettingsBridgeTest, ChangesAreStoredOnlyForTheDescriptionsRowsAndReSentWhileVisible)
{
    window.change.run(QStringLiteral("gapless"), true);
    EXPECT_TRUE(Defaults::boolFor(Defaults::Key(QStringLiteral("gapless"))));
    // Refused because no row in the tree has this key.
    window.change.run(QStringLiteral("Library Folder"), QStringLiteral("/etc"));
    // Refused because the row is a switch and the value is text; the true stored before must
    // remain.
    window.change.run(QStringLiteral("gapless"), QStringLiteral("/etc"));
    EXPECT_FALSE(Defaults::hasValue(Defaults::Key(QStringLiteral("Library Folder"))));
    EXPECT_TRUE(Defaults::boolFor(Defaults::Key(QStringLiteral("gapless"))));
    settle();
    EXPECT_EQ(window.sent.size(), 2u); // one re-send for the one stored change, on the main thread

    // The same change with the window hidden must not send anything.
    window.visible = false;
    window.change.run(QStringLiteral("gapless"), false);
    settle();
    EXPECT_EQ(window.sent.size(), 2u);
}

// A device paired or let go, or a subscription saved: the rows that depend on it are sent again, on the
// turn after, and not once the manager has gone.
TEST_F(SettingsBridgeTest, AChangeOfADevicesStandingSendsTheDescriptionAgain)
{
    emit nearby.peerStatusChanged();
    // Nothing is sent within the signal itself, only on the next turn of the event loop.
    EXPECT_EQ(window.sent.size(), 1u);
    settle();
    EXPECT_EQ(window.sent.size(), 2u);
    emit nearby.peerStatusChanged();
    // The manager goes while a re-send may still be queued; running the loop afterwards must
    // neither send nor touch it.
    manager.reset();
    settle();
    EXPECT_EQ(window.sent.size(), 2u);
}

// Another library folder: a shown window gets the description again on the turn after, a hidden one not.
TEST_F(SettingsBridgeTest, AnotherLibraryFolderRefreshesOnlyAShownWindow)
{
    emit folders.folderChanged();
    EXPECT_EQ(window.sent.size(), 1u);
    settle();
    EXPECT_EQ(window.sent.size(), 2u);
    window.visible = false;
    emit folders.folderChanged();
    settle();
    EXPECT_EQ(window.sent.size(), 2u);
}

TEST_F(SettingsBridgeTest, TheUpdateChannelFollowsItsSetting)
{
    window.change.run(QStringLiteral("macUpdateChannel"), 1);
    window.change.run(QStringLiteral("macUpdateChannel"), 0);
    window.change.run(QStringLiteral("macUpdateChannel"), 5); // refused: the channel stays
    // Index 1 gives beta and index 0 a null string. Index 5 is beyond the two labels, so it isn't
    // stored, yet the window is told the stored channel again, which makes the third entry.
    EXPECT_EQ(window.channels, (QStringList{QStringLiteral("beta"), QString(), QString()}));
    EXPECT_EQ(Defaults::integerFor(Defaults::Key(QStringLiteral("macUpdateChannel"))), 0);
}

TEST_F(SettingsBridgeTest, TheDeviceNamePromptStoresACutNameAndReSends)
{
    // The row carries the localised title of the nearby-device name only in English here.
    window.action.run(rowId(window.sent.back(), 2));
    // Checked first, because value() on a wrong type would give an empty completion.
    ASSERT_TRUE(window.textInput.value(QStringLiteral("completion")).canConvert<BridgeTextCompletion>());
    EXPECT_EQ(window.textInput.value(QStringLiteral("defaultValue")), QStringLiteral("Desk"));
    const auto completion = window.textInput.value(QStringLiteral("completion")).value<BridgeTextCompletion>();
    const std::size_t before = window.sent.size();
    // No answer means the prompt was cancelled, and nothing is stored.
    completion.run(std::nullopt);
    EXPECT_FALSE(Defaults::hasValue(Defaults::Key(QStringLiteral("Peer Name"))));
    completion.run(QString(70, QChar(0x00E9)));
    // This letter takes two bytes in UTF-8, so the 31 kept make 62 bytes and one more would make
    // 64.
    EXPECT_EQ(Defaults::stringFor(Defaults::Key(QStringLiteral("Peer Name"))), QString(31, QChar(0x00E9)));
    // There is no settle() here: the re-send happens within the completion call.
    EXPECT_GT(window.sent.size(), before);
}

TEST_F(SettingsBridgeTest, TheLibraryFolderPickerHandsOnOnlyALocalFolder)
{
    // Row 3 is the location, whose action opens the folder picker instead of a text prompt.
    window.action.run(rowId(window.sent.back(), 3));
    ASSERT_TRUE(window.folder.run);
    // A cancelled picker, a web address and text that is no URL are dropped; the file URL is
    // handed on as a plain path.
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>(QStringLiteral("https://example.com/music")),
                                                 std::optional<QString>(QStringLiteral("not a url at all %%")),
                                                 std::optional<QString>(QStringLiteral("file:///home/ana/Music"))})
        window.folder.run(answer);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("/home/ana/Music")});
}

} // namespace

#include "SettingsBridgeTest.moc"
