// Each desktop shortcut decides its own action and runs only its own performer.
#include "TolvaCore/Shell/ShortcutItems.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace Tolva::ShortcutItems;

// Checks the three steps from a shortcut to its effect: typeOfArgument takes the type from a
// command-line argument, decide turns it and the current Moment into a Decision, and perform runs
// the matching callback. Each step is tested alone with plain values, so no player or library is
// needed.
TEST(ShortcutItemsTest, EachTypeDecidesItsAction)
{
    // The fields tell, in order, whether the launch has finished, whether the library is empty and
    // whether something is playing.
    const Moment playing{true, false, true};
    const Moment idle{true, false, false};
    const struct {
        const char* type;
        Moment moment;
        Action action;
        // False comes with Action::none throughout the table. "SHUFFLEPLAYALL" and "Pause" show
        // that case is ignored, and "resumePlaying" falls back to shuffling when nothing plays.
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
    // The whole prefix "--shortcut=" has to match; one extra letter gives an empty type.
    EXPECT_EQ(typeOfArgument(QStringLiteral("--shortcut=pause")), QStringLiteral("pause"));
    EXPECT_EQ(typeOfArgument(QStringLiteral("--shortcuts=pause")), QString());
    EXPECT_EQ(typeOfArgument(QStringLiteral("pause")), QString());
}

TEST(ShortcutItemsTest, EachDecidedActionRunsItsOwnPerformerOnly)
{
    // Each performer records its own word, so comparing the whole list also catches a second one
    // running.
    QStringList ran;
    Performers performers;
    performers.searchMusic = [&] { ran << QStringLiteral("search"); };
    performers.shufflePlayAll = [&] { ran << QStringLiteral("shuffle"); };
    performers.play = [&] { ran << QStringLiteral("play"); };
    performers.pause = [&] { ran << QStringLiteral("pause"); };
    performers.skipToNext = [&] { ran << QStringLiteral("next"); };
    const struct {
        Decision decision;
        const char* ran;
    } cases[] = {
        {{Action::searchMusic, true}, "search"}, {{Action::shufflePlayAll, true}, "shuffle"},
        {{Action::play, true}, "play"},          {{Action::pause, true}, "pause"},
        {{Action::skipToNext, true}, "next"},    {{Action::none, false}, nullptr},
        {{Action::pause, false}, nullptr}, // decided not to handle
    };
    for (const auto& testCase : cases) {
        ran.clear();
        // The result tells whether a performer ran. A Decision with handled false runs nothing,
        // even when it names an action.
        const bool performed = perform(testCase.decision, performers);
        EXPECT_EQ(performed, testCase.ran != nullptr);
        EXPECT_EQ(ran, testCase.ran ? QStringList{QString::fromLatin1(testCase.ran)} : QStringList{});
    }
    EXPECT_FALSE(perform({Action::pause, true}, Performers{})); // nothing handed in
}

} // namespace
