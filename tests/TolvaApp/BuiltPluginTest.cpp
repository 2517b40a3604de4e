// The desktop plug-in as built, loaded by the program's loader: its operations with missing or mistyped
// values, and its settings window and up-next panel driven through the program's managers.
#include "Tolva/Plugin/BridgeCallables.h"
#include "Tolva/Plugin/InspectorManager.h"
#include "Tolva/Plugin/PluginLocation.h"

#include "Support/EventLoop.h"
#include "PreferenceNodes.h"
#include "Support/TemporaryHome.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace BuiltPluginTesting {
namespace {

using namespace Tolva;
using namespace std::chrono_literals;

// Shown windows only: one an earlier test closed may linger hidden until its plug-in goes.
QWidget* windowNamed(const QString& name)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->objectName() == name)
            return window;
    return nullptr;
}

// Builds the two trees the settings manager works from: an Appearance group with no children, and
// a Settings root holding one group, General, with one boolean. The settings window test counts on
// exactly this shape: one row in the sidebar, and one check box whose object name is the key
// gapless.
PreferenceTree smallTree()
{
    const auto make = &PreferenceNodesTesting::node;
    auto general = make(PreferenceNode::Kind::group, QStringLiteral("General"), QString());
    general->symbolName = QStringLiteral("gear");
    general->iconColor = QColor(Qt::gray);
    general->children = {make(PreferenceNode::Kind::boolean, QStringLiteral("Gapless"), QStringLiteral("gapless"))};
    auto root = make(PreferenceNode::Kind::group, QStringLiteral("Settings"), QString());
    root->children = {general};
    return {make(PreferenceNode::Kind::group, QStringLiteral("Appearance"), QString()), root};
}

// Every test gets its own copy of the plug-in in a fresh folder and its own manager bound to it,
// so no panel, handler or setting is carried from one test to the next by the fixture.
class BuiltPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString plugin = QDir(folder_.path()).filePath(QString::fromLatin1(PluginLocation::fileName));
        // The copy takes the file name the loader looks for, whatever the built file is called.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVA_BUILT_PLUGIN), plugin));
        // This is mode 755: the owner may write, while group and others may only read and run. It
        // is set on the file and on its folder, so that neither depends on the mode the build or
        // the temporary folder happened to leave.
        const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        ASSERT_TRUE(QFile::setPermissions(plugin, ownerOnly));
        ASSERT_TRUE(QFile::setPermissions(folder_.path(), ownerOnly));
        InspectorManager::Panels panels;
        // The tree is handed over as a function, not as a finished value.
        panels.settings = std::make_unique<SettingsManager>(smallTree);
        manager_ = std::make_unique<InspectorManager>(std::move(panels));
        // A fatal failure in SetUp keeps the test body from running, so a test can use the bridge
        // knowing that the plug-in was bound.
        ASSERT_EQ(manager_->setup({}, folder_.path()), InspectorManager::Outcome::bound);
    }

    // Dereferences without a check, relying on SetUp having ended in the bound outcome.
    const AppKitBridgeProxy& bridge() const { return *manager_->bridge(); }
    // A fixed wait, for checking that nothing happens: there is no condition to wait for then.
    // Where something is expected, until ends as soon as it is there.
    void settle() const { TestSupport::processEventsFor(30ms); }
    // The plug-in answers through the main queue: a loaded machine needs more than a glance.
    static bool until(const std::function<bool()>& condition) { return TestSupport::processEventsUntil(condition); }

    // The order of these members matters. The temporary home stands before anything else is made,
    // and destruction runs backwards: first the manager, then the folder its plug-in was loaded
    // from, then the home.
    TestSupport::TemporaryHome home_;
    QTemporaryDir folder_;
    std::unique_ptr<InspectorManager> manager_;
};

TEST_F(BuiltPluginTest, MissingOrMistypedValuesAreIgnored)
{
    // One counter serves all cases, and is checked after each, so the first case that wrongly
    // calls the completion is the one named in the failure.
    int completions = 0;
    const auto completion = QVariant::fromValue(BridgeTextCompletion{[&](std::optional<QString>) { ++completions; }});
    // A complete set of values. Each variant below spoils just one of them, so a case shows how
    // that one value is handled and not some other gap.
    const QVariantMap textInput{{"title", "t"}, {"message", "m"}, {"placeholder", "p"}, {"defaultValue", "d"}, {"completion", completion}};
    QVariantMap noDefault = textInput;
    noDefault.remove("defaultValue");
    QVariantMap numberTitle = textInput;
    numberTitle["title"] = 4;
    // The key is present and holds a callable, but of another C++ type, so the variant does not
    // contain the completion the operation asks for.
    QVariantMap wrongCompletion = textInput;
    wrongCompletion["completion"] = QVariant::fromValue(BridgeAction{[] {}});
    struct Case {
        const char* what;
        const char* selector;
        QVariantList arguments;
    };
    // Each selector has as many colons as its row has arguments, so the messages are well formed
    // and only the values are wrong. The text completion doubles as the wrong kind of handler for
    // the folder picker and the update check.
    const Case cases[] = {
        {"text input without a default", "showTextInputAlertWithParams:", {noDefault}},
        {"text input with a number for title", "showTextInputAlertWithParams:", {numberTitle}},
        {"text input with another kind of completion", "showTextInputAlertWithParams:", {wrongCompletion}},
        {"text input that is no dictionary", "showTextInputAlertWithParams:", {QStringLiteral("x")}},
        {"folder picker with another kind of handler", "showFolderPickerWithCompletion:", {completion}},
        {"tray menu without a state provider", "configureDockMenu:", {QVariantMap{{"nextTitle", "Next"}}}},
        {"growth in words", "growMainWindow:", {QVariantMap{{"sceneIdentifier", "main"}, {"deltaWidth", "320"}}}},
        {"growth without a scene", "growMainWindow:", {QVariantMap{{"deltaWidth", 320}}}},
        {"restore of a number", "restoreMainWindow:", {QVariantMap{{"sceneIdentifier", 3}}}},
        {"tracking without a scene", "startWindowMouseTracking:", {QVariantMap{}}},
        {"edited mark in words", "setDocumentEdited:forWindowTitle:", {QStringLiteral("true"), QStringLiteral("Tolva")}},
        {"settings that are no list", "updateSettings:", {QStringLiteral("sections")}},
        {"up next that is no list", "updateUpNext:", {4}},
        {"channel as a number", "setUpdateChannel:", {1}},
        {"update check of another kind", "setUpdateCheckHandler:", {completion}},
        {"info alert of a number", "showInfoAlert:", {3}},
    };
    for (const Case& test : cases) {
        // Sending has to succeed even with a bad value: the message is known, and only its content
        // is to be ignored.
        ASSERT_TRUE(bridge().send(QString::fromLatin1(test.selector), test.arguments)) << test.what;
        // Without this wait the checks would run before the plug-in had its turn, and would pass
        // whatever it did.
        settle();
        EXPECT_EQ(completions, 0) << test.what;
        EXPECT_FALSE(windowNamed(QStringLiteral("settingsWindow"))) << test.what;
        // Guards the update check case above all: a handler of the wrong kind must not make the
        // updater count as available.
        EXPECT_FALSE(bridge().boolValue(QStringLiteral("isUpdaterAvailable"))) << test.what;
    }
    // Only the info alert shows anything: with empty texts and an "OK" button.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("infoAlert"))
            window->close();
}

TEST_F(BuiltPluginTest, TheSettingsWindowShowsTheProgramsSettingsAndStoresAChange)
{
    manager_->openSettings();
    ASSERT_TRUE(until([] { return windowNamed(QStringLiteral("settingsWindow")) != nullptr; }));
    QWidget* window = windowNamed(QStringLiteral("settingsWindow"));
    ASSERT_TRUE(window);
    EXPECT_TRUE(bridge().boolValue(QStringLiteral("isSettingsWindowVisible")));
    auto* sidebar = window->findChild<QListWidget*>(QStringLiteral("settingsSidebar"));
    ASSERT_TRUE(sidebar);
    // Only General gets a row. The Settings root that holds it and the empty Appearance group do
    // not appear in the list.
    ASSERT_EQ(sidebar->count(), 1);
    EXPECT_EQ(sidebar->item(0)->text(), QStringLiteral("General"));
    auto* gapless = window->findChild<QCheckBox*>(QStringLiteral("gapless"));
    ASSERT_TRUE(gapless);
    EXPECT_FALSE(gapless->isChecked());
    QTest::mouseClick(gapless, Qt::LeftButton);
    // The change has to travel from the plug-in's check box back into the program's stored
    // defaults, so it is polled for and not read straight after the click.
    EXPECT_TRUE(
        until([] { return VeskKitCore::Defaults::boolFor(VeskKitCore::Defaults::Key(QStringLiteral("gapless"))); }));
    window->close();
    // Read with no wait in between: the flag must drop as soon as the window closes.
    EXPECT_FALSE(bridge().boolValue(QStringLiteral("isSettingsWindowVisible")));
}

TEST_F(BuiltPluginTest, TheMainWindowGrowsForTheInspectorAndGivesTheWidthBack)
{
    const QString scene = QString::fromLatin1(InspectorManager::mainSceneIdentifier);
    QWidget window;
    // This property is what ties an ordinary widget to the scene, so the plug-in can find it by
    // the identifier sent with the request.
    window.setProperty("sceneIdentifier", scene);
    window.setGeometry(20, 20, 300, 300);
    window.show();
    settle();
    EXPECT_TRUE(bridge().growMainWindow(scene, 320.0));
    // The width is added to the present one: 300 + 320 = 620.
    EXPECT_EQ(window.width(), 620);
    // The call passes no width, so the 300 from before the growth has to have been remembered.
    EXPECT_TRUE(bridge().restoreMainWindow(scene));
    EXPECT_EQ(window.width(), 300);
}

TEST_F(BuiltPluginTest, TheUpNextPanelShowsWhatItIsSentAndReportsEdits)
{
    // Keeps one entry per call of the handler, which lets the test tell one report of two rows
    // from two reports of one.
    std::vector<QVariantList> removed;
    bridge().send(QStringLiteral("setUpNextRemoveManyHandler:"),
                  {QVariant::fromValue(BridgeIndicesHandler{[&](const QVariantList& positions) { removed.push_back(positions); }})});
    bridge().send(QStringLiteral("toggleUpNextPanel"));
    EXPECT_TRUE(bridge().boolValue(QStringLiteral("isUpNextPanelVisible")));
    QVariantList songs;
    for (int i = 1; i <= 3; ++i)
        songs << QVariantMap{{"title", QStringLiteral("Song %1").arg(i)}, {"queueIndex", i}};
    // One argument, the list of sections: a lone list in braces would be taken as the arguments themselves.
    bridge().send(QStringLiteral("updateUpNext:"),
                  {QVariant(QVariantList{QVariantMap{{"title", "Up Next"}, {"songs", songs}}})});
    QWidget* panel = nullptr;
    QAbstractItemView* list = nullptr;
    ASSERT_TRUE(until([&] {
        panel = windowNamed(QStringLiteral("upNextPanel"));
        list = panel ? panel->findChild<QAbstractItemView*>(QStringLiteral("upNextList")) : nullptr;
        // Four rows are one header for the section and three songs, so row 1 is Song 1 and row 3
        // is Song 3, the same numbers as their queue indexes.
        return list && list->model()->rowCount() >= 4;
    }));
    ASSERT_TRUE(panel);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->model()->rowCount(), 4);
    // The Select flag adds to the selection, so after both calls rows 1 and 3 are selected and row
    // 2 is not.
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(list->model()->index(3, 0), QItemSelectionModel::Select);
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(removed.size(), 1u);
    // One call carries both positions, highest first. Taking out 3 and then 1 hits the right
    // songs; taking out 1 first would move Song 3 to position 2.
    EXPECT_EQ(removed[0], (QVariantList{qint64(3), qint64(1)}));
    bridge().send(QStringLiteral("toggleUpNextPanel"));
    EXPECT_FALSE(bridge().boolValue(QStringLiteral("isUpNextPanelVisible")));
}

} // namespace
} // namespace BuiltPluginTesting
