// A click runs the latest closure, which may replace itself while it runs.
#include "VeskKitCoreUI/TapAction.h"

#include <QPushButton>

#include <gtest/gtest.h>

using namespace VeskKitCore;

// One button is clicked again and again while its stored closure is set, replaced, cleared, and
// finally swapped from inside its own run. Each click goes to the closure stored at that moment,
// and the runs are collected in order.
TEST(TapAction, AClickRunsTheLatestClosureWithTheButton)
{
    QPushButton button;
    QStringList runs;
    EXPECT_FALSE(tapAction(&button));
    setTapAction(&button, [&runs](QAbstractButton& tapped) { runs << "first:" + tapped.text(); });
    button.setText(QStringLiteral("Play"));
    button.click();
    setTapAction(&button, [&runs](QAbstractButton&) { runs << "second"; });
    ASSERT_TRUE(tapAction(&button));
    button.click();
    setTapAction(&button, {});
    EXPECT_FALSE(tapAction(&button));
    // With the closure cleared, this click must add nothing, so the list ends at two entries.
    button.click();
    EXPECT_EQ(runs, (QStringList{"first:Play", "second"}));
}

TEST(TapAction, AClosureMayReplaceItselfWhileRunning)
{
    QPushButton button;
    int later = 0;
    setTapAction(&button, [&later](QAbstractButton& tapped) {
        setTapAction(&tapped, [&later](QAbstractButton&) { ++later; });
    });
    button.click();
    // The first click only stores the counting closure; this second one runs it, so later is 1,
    // not 2.
    button.click();
    EXPECT_EQ(later, 1);
}
