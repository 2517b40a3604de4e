// Focus: Go > Add Remote Folder… asks for a folder, connects it as a folder source and shows its page;
// the source stays listed in the sidebar, and the program still quits promptly and finds it again.
#include "Support/Journey.h"

#include <QDir>
#include <QFile>

namespace Journeys {
namespace {

class RemoteFolder : public Journey {};

TEST_F(RemoteFolder, AFolderChosenFromTheGoMenuBecomesASourceWithItsOwnPage)
{
    // A folder made now, outside the library, with a song of the journeys' music in it.
    const QString folder = home() + QStringLiteral("/Shared Tapes");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(music() + QStringLiteral("/The Quiet/Evening/01 Dusk.ogg"), folder + QStringLiteral("/01 Dusk.ogg")));

    JourneyProgram& tolva = start();
    ASSERT_TRUE(tolva.waitFor(Target("Artists").of(QStringLiteral("row"))));
    const Answer item = tolva.menu({QStringLiteral("Go"), QStringLiteral("Add Remote Folder…")});
    ASSERT_TRUE(item) << item << tolva.texts(QStringLiteral("popup")).join(QStringLiteral(" | ")).toStdString();

    // The folder chooser: its file name field holds the focus; the folder is typed there.
    const Answer chooser = tolva.waitFor(Target("Cancel").of(QStringLiteral("widget")).in(QStringLiteral("modal")));
    ASSERT_TRUE(chooser) << chooser << tolva.windows();
    ASSERT_TRUE(tolva.type(folder));
    ASSERT_TRUE(tolva.keys(QStringLiteral("Return")));

    const Answer row = tolva.waitFor(Target("Shared Tapes").of(QStringLiteral("row")));
    ASSERT_TRUE(row) << row << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    picture(QStringLiteral("folder-source"));
    EXPECT_TRUE(row.value.value(QStringLiteral("checked")).toBool()) << "the new source's page is shown";
    EXPECT_FALSE(tolva.find(Target("Cancel").of(QStringLiteral("widget")).in(QStringLiteral("modal"))));

    // Quitting with a folder source connected ends the program, and the next start lists the source.
    ASSERT_EQ(tolva.quit(), std::optional<int>(0)) << "the program did not end after Quit";
    JourneyProgram& again = start();
    const Answer kept = again.waitFor(Target("Shared Tapes").of(QStringLiteral("row")));
    EXPECT_TRUE(kept) << kept << again.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(again.quit(), std::optional<int>(0)) << "the program did not end after Quit";
}

} // namespace
} // namespace Journeys
