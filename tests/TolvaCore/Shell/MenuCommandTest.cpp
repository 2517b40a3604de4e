// Menu commands: each has a name of its own that reads back as the command.
#include "TolvaCore/Shell/MenuCommand.h"

#include "TolvaCore/Shell/MenuCommandPrinting.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace Tolva;

// Each command has a name of its own, read back as the same command; no other name reads as one.
TEST(MenuCommandTest, EveryCommandsNameReadsBackAsTheCommand)
{
    std::set<QString> names;
    for (MenuCommand command : allMenuCommands()) {
        const QString name = menuCommandKey(command);
        EXPECT_FALSE(name.isEmpty()) << ::testing::PrintToString(command);
        EXPECT_TRUE(names.insert(name).second) << name.toStdString();
        EXPECT_EQ(menuCommandForKey(name), command) << name.toStdString();
    }
    EXPECT_EQ(names.size(), std::size_t(MenuCommand::importSystemPlaylists) + 1);
    for (const char* stranger : {"", "afterPlayPlaylist:1", "PlayPause", "goto"})
        EXPECT_FALSE(menuCommandForKey(QString::fromLatin1(stranger))) << stranger;
}

} // namespace
