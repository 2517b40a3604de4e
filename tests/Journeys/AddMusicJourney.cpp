// Focus: a new user's empty library: Home offers Add Music…, and its picker takes a whole folder, whose
// songs are then in the library.
#include "Support/Journey.h"

namespace Journeys {
namespace {

class AddMusic : public Journey {};

TEST_F(AddMusic, EmptyHomeOffersAddMusicAndItsPickerTakesAFolder)
{
    const QString folder = copyOfMusic();
    JourneyProgram& tolva = start();
    ASSERT_TRUE(tolva.click(Target("Home").of(QStringLiteral("row"))));
    const Answer button = tolva.waitFor(Target("Add Music…").of(QStringLiteral("widget")));
    picture(QStringLiteral("empty-home"));
    ASSERT_TRUE(button) << button << tolva.texts().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(tolva.click(Target("Add Music…").of(QStringLiteral("widget"))));

    // The picker: the folder's path typed into its name field, then Open.
    ASSERT_TRUE(tolva.waitFor(Target("Cancel").of(QStringLiteral("widget")).in(QStringLiteral("modal")))) << tolva.windows();
    ASSERT_TRUE(tolva.type(folder));
    ASSERT_TRUE(tolva.keys(QStringLiteral("Return")));
    EXPECT_TRUE(tolva.waitGone(Target("Cancel").of(QStringLiteral("widget")).in(QStringLiteral("modal"))));

    ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    const Answer song = tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")), 60'000);
    ASSERT_TRUE(song) << song << tolva.texts().join(QStringLiteral(" | ")).toStdString();
}

} // namespace
} // namespace Journeys
