#include "TolvaCore/Shell/ShortcutItems.h"

#include <gtest/gtest.h>

namespace {

using namespace Tolva::ShortcutItems;

TEST(ShortcutItemsTest, EachTypeDecidesItsAction)
{
    const Moment playing{true, false, true};
    const Moment idle{true, false, false};
    const struct {
        const char* type;
        Moment moment;
        Action action;
        bool handled;
    } cases[] = {
        {"searchMusic", idle, Action::searchMusic, true},
        {"SHUFFLEPLAYALL", idle, Action::shufflePlayAll, true},
        {"resumePlaying", playing, Action::play, true},
        {"resumePlaying", idle, Action::shufflePlayAll, true},
        {"Pause", playing, Action::pause, true},
        {"playNext", playing, Action::skipToNext, true},
        {"playNext", idle, Action::none, false},
        {"dance", playing, Action::none, false},
        {"pause", Moment{false, false, true}, Action::none, false}, // before the launch finished
        {"pause", Moment{true, true, true}, Action::none, false},   // empty library
    };
    for (const auto& testCase : cases) {
        const Decision decision = decide(QString::fromLatin1(testCase.type), testCase.moment);
        EXPECT_EQ(decision.action, testCase.action) << testCase.type;
        EXPECT_EQ(decision.handled, testCase.handled) << testCase.type;
    }
}

TEST(ShortcutItemsTest, ArgumentsNameTheirType)
{
    EXPECT_EQ(typeOfArgument(QStringLiteral("--shortcut=pause")), QStringLiteral("pause"));
    EXPECT_EQ(typeOfArgument(QStringLiteral("--shortcuts=pause")), QString());
    EXPECT_EQ(typeOfArgument(QStringLiteral("pause")), QString());
}

} // namespace
