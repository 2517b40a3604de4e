// Guard: the include arrows between modules and folders keep to those HACKING.md writes down, as
// scripts/folder-arrows checks them; and the script refuses each kind of wrong arrow in a made-up tree.
#include "Support/ChildProcess.h"
#include "Support/ProgramSources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Runs the folder-arrows script as a child process on a root folder and judges it by exit code and
// output. An arrow is an #include that leads from one module or folder to another. One test checks
// the program's own sources; the others check a small tree that SetUp writes into a temporary
// folder from allowedTree. The wrong arrows are added to that tree one file at a time, and each
// file is removed before the next case.
QString script()
{
    return ProgramSources::root() + QStringLiteral("/scripts/folder-arrows");
}

TestSupport::ProgramResult check(const QString& root)
{
    // Output and errors are collected along with the exit code, so that a failing test can print
    // what the script said.
    return TestSupport::runCollecting(script(), {QStringLiteral("--check"), root});
}

// A small tree whose arrows are all allowed: each file with the headers it includes.
const std::vector<std::pair<QString, QStringList>> allowedTree{
    {"VeskKitCore/Base.h", {}},
    {"TolvaKernel/Database/Pool.h", {"VeskKitCore/Base.h"}},
    {"TolvaKernel/LibraryDatabase/Rows.h", {"TolvaKernel/Database/Pool.h"}},
    {"TolvaCore/Foundation/Notices.h", {"TolvaKernel/LibraryDatabase/Rows.h"}},
    {"TolvaCore/Import/Paths.h", {"TolvaCore/Foundation/Notices.h"}},
    {"TolvaCore/Nearby/Server.cpp", {"TolvaCore/Import/Paths.h"}},
    {"TolvaCore/Shell/Launch.cpp", {"TolvaCore/Nearby/Server.h"}},
    {"Tolva/Common/WindowServices.h", {"TolvaCore/Foundation/Notices.h"}},
    {"Tolva/Browse/Lists/List.h", {"Tolva/Common/WindowServices.h"}},
    {"Tolva/Browse/Grids/Grid.cpp", {"Tolva/Browse/Lists/List.h"}},
    {"Tolva/Nearby/PeerPage.cpp", {"Tolva/Common/WindowServices.h"}},
    {"Tolva/Sidebar/Rows.cpp", {"Tolva/Browse/Lists/List.h", "Tolva/Common/WindowServices.h"}},
    {"Tolva/Compact/More.cpp", {"Tolva/Sidebar/Rows.h", "Tolva/Browse/Grids/Grid.h"}},
    {"Tolva/Window/MainWindow.cpp", {"Tolva/Compact/More.h", "Tolva/Sidebar/Rows.h", "Tolva/Browse/Grids/Grid.h"}},
    {"Tolva/Watch/Commands.h", {"Tolva/Common/WindowServices.h"}},
    {"Tolva/Plugin/Proxy.h", {}},
    {"Tolva/Settings/Page.cpp", {"Tolva/Detail/Folder/Menu.h", "Tolva/Plugin/Proxy.h", "Tolva/Common/WindowServices.h"}},
    {"Tolva/Shell/Menus.cpp", {"Tolva/Settings/Page.h", "Tolva/Watch/Commands.h", "Tolva/Plugin/Proxy.h"}},
    {"Tolva/Sync/Link.h", {"Tolva/Nearby/PeerPage.h", "Tolva/Shell/Menus.h"}},
    {"Tolva/Window/Commands.cpp", {"Tolva/Shell/Menus.h"}},
    {"Tolva/App/AppDelegate.cpp", {"Tolva/Window/MainWindow.h", "Tolva/Nearby/PeerPage.h", "Tolva/Sync/Link.h"}},
    {"Tolva/Pictures/Pictures.cpp", {"Tolva/App/AppDelegate.h", "Tolva/Window/MainWindow.h"}},
    {"Tolva/main.cpp", {"Tolva/App/AppDelegate.h"}},
    {"TolvaAppKitBridge/Values.h", {"Tolva/Plugin/BridgeCallables.h"}},
    // The widget modules, the shared widgets and the program may use QtWidgets; the core's other headers may not.
    {"VeskKitCoreUI/Button.h", {"<QtWidgets/QAbstractButton>", "<QWidget>"}},
    {"TolvaUI/Cells/Cell.h", {"<QWidget>"}},
    {"TolvaCore/Foundation/Clock.h", {"<QDateTime>", "<QImage>"}},
};

// gtest builds a new fixture for each test, so every test starts from a freshly written tree and a
// file added by one can't be seen by another.
class FolderArrowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so the script isn't run on a
        // tree that could not be created.
        ASSERT_TRUE(tree.isValid());
        // Some included headers are never written: Launch.cpp includes TolvaCore/Nearby/Server.h,
        // but the tree holds only Server.cpp. The script therefore has to take an arrow from the
        // text of the include, without needing to find the header.
        for (const auto& [path, includes] : allowedTree)
            write(path, includes);
        // An include written in a comment is no arrow.
        write(QStringLiteral("Tolva/Browse/Lists/Rows.cpp"), {}, QStringLiteral("// #include \"Tolva/Window/MainWindow.h\"\n"));
    }

    // Writes one made-up source file: a fixed head, one #include for each entry, then the extra
    // text as it stands. Missing parent folders are created and a file already there is
    // overwritten. A failed ASSERT leaves only this function, so the failure is recorded but the
    // caller goes on.
    void write(const QString& path, const QStringList& includes, const QString& more = {})
    {
        const QString full = tree.filePath(path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).absolutePath()));
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The same head goes into .cpp files too, as they are written for the script to read and
        // nothing here compiles them.
        QString text = QStringLiteral("#pragma once\n\n");
        // A header in angle brackets is written as it stands; the others are ours, quoted.
        for (const QString& include : includes)
            text += include.startsWith(u'<') ? QStringLiteral("#include %1\n").arg(include)
                                             : QStringLiteral("#include \"%1\"\n").arg(include);
        file.write((text + more).toUtf8());
    }

    QTemporaryDir tree;
};

TEST_F(FolderArrowsTest, TheProgramKeepsToItsWrittenArrows)
{
    // Checks the real sources; the tree built by SetUp plays no part here.
    const TestSupport::ProgramResult result = check(ProgramSources::root());
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString() << result.errors.toStdString();
}

TEST_F(FolderArrowsTest, ATreeOfAllowedArrowsPasses)
{
    // This is the ground for the wrong arrows below: only when the plain tree passes does a
    // failure after adding one file point to that file.
    const TestSupport::ProgramResult result = check(tree.path());
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString() << result.errors.toStdString();
}

// Each case adds one file with one include to the allowed tree; the check fails and names that file.
TEST_F(FolderArrowsTest, EachKindOfWrongArrowFailsAndIsNamed)
{
    struct Case {
        const char* what;
        // Serves both as the place where the file is written and as the text looked for in the
        // script's output.
        QString file;
        QString include;
    };
    // The cycle cases are closed by arrows already in the tree. In the chain case, Shell includes
    // Nearby and Nearby includes Import, so an include from Import to Shell makes the loop Import,
    // Shell, Nearby, Import. In the kernel, LibraryDatabase/Rows.h already includes
    // Database/Pool.h, so Pool.cpp including Rows.h turns that one arrow into a loop.
    const std::vector<Case> cases{
        {"a module above its floor", "TolvaKernel/LibraryDatabase/Songs.cpp", "TolvaCore/Import/Paths.h"},
        {"a core module reaching the widget kit", "TolvaCore/Import/Dialog.cpp", "VeskKit/Pane/Pane.h"},
        {"a core module reaching the shared widgets", "TolvaCore/Import/Ask.cpp", "VeskKitCoreUI/Button.h"},
        {"the core including a QtWidgets class", "TolvaCore/Import/Prompt.cpp", "<QMessageBox>"},
        {"the kernel including a QtWidgets header by its folder", "TolvaKernel/Database/Ui.cpp", "<QtWidgets/QWidget>"},
        {"the plug-in reaching the program", "TolvaAppKitBridge/Tray.cpp", "Tolva/Window/MainWindow.h"},
        {"the program reaching the plug-in", "Tolva/Plugin/Loader.cpp", "TolvaAppKitBridge/Values.h"},
        {"the core's foundation above its floor", "TolvaCore/Foundation/Events.h", "TolvaCore/Library/Library.h"},
        {"the screens' floor reaching a folder of the program", "Tolva/Common/Menus.cpp", "Tolva/Settings/SettingsPage.h"},
        {"a screen reaching another screen", "Tolva/Nearby/PeerRows.cpp", "Tolva/Browse/Lists/List.h"},
        {"a screen reaching the window", "Tolva/Detail/Album/AlbumPage.cpp", "Tolva/Window/PaneStacks.h"},
        {"a screen reaching the compact layout", "Tolva/Player/Bar/Bar.cpp", "Tolva/Compact/Tabs.h"},
        {"a screen reaching the sidebar", "Tolva/Editor/Info.cpp", "Tolva/Sidebar/Menus.h"},
        {"a folder of the program reaching one beside it", "Tolva/Sidebar/Prefs.cpp", "Tolva/Settings/Page.h"},
        {"a screen reaching a part on its floor", "Tolva/Detail/Album/Share.cpp", "Tolva/Watch/Commands.h"},
        {"a part reaching a folder above it", "Tolva/Help/About.cpp", "Tolva/Shell/Menus.h"},
        {"a folder of the program on no floor", "Tolva/Extras/Thing.cpp", "Tolva/Common/WindowServices.h"},
        {"a folder cycle in the core", "TolvaCore/Import/Sessions.h", "TolvaCore/Nearby/Events.h"},
        {"a folder cycle through a chain", "TolvaCore/Import/Open.cpp", "TolvaCore/Shell/Launch.h"},
        {"a folder cycle in the kernel", "TolvaKernel/Database/Pool.cpp", "TolvaKernel/LibraryDatabase/Rows.h"},
        {"a folder cycle between the shells", "Tolva/Compact/MoreRows.cpp", "Tolva/Window/MainWindow.h"},
    };
    for (const Case& each : cases) {
        // The same checks run for every case, so this puts the case's description into the message
        // when one fails.
        SCOPED_TRACE(each.what);
        // A new case needs a path that allowedTree doesn't use. An existing file would be
        // overwritten here and deleted below, and the later cases would check a smaller tree.
        write(each.file, {each.include});
        const TestSupport::ProgramResult result = check(tree.path());
        // Exactly 1 is asked for, so a script that ends with some other code doesn't pass for one
        // that refused the arrow.
        EXPECT_EQ(result.exitCode, 1);
        // Only the path has to appear somewhere in the output, so the wording around it can change
        // without breaking the test.
        EXPECT_TRUE(result.output.contains(each.file.toUtf8())) << result.output.toStdString();
        // A file left behind would make the following cases fail for the wrong reason, so the test
        // stops if the removal doesn't work.
        ASSERT_TRUE(QFile::remove(tree.filePath(each.file)));
        // The tree is allowed again once the file goes.
        EXPECT_EQ(check(tree.path()).exitCode, 0);
    }
}

} // namespace
