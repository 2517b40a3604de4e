// Notices show newest first as plain text, close one at a time, count repeats and drop the oldest past the limit.
#include "TolvaUI/Views/ContextualMessage.h"
#include "TolvaUI/Views/NoticeStack.h"

#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Checks the notice stack through its list of banners, which has the newest at the front. A new
// notice goes to the front; one whose two texts match a banner already there comes to the front
// with a count instead of adding another. Past NoticeStack::limit the oldest banners go, and an
// empty stack is hidden. This helper reads the titles in list order, so one comparison covers both
// content and order.
QStringList titles(const NoticeStack& stack)
{
    QStringList shown;
    for (ContextualMessage* banner : stack.banners())
        shown << banner->titleLabel()->text();
    return shown;
}

} // namespace

TEST(NoticeStackTest, ShowsNewestFirstAndHidesWhenEmpty)
{
    NoticeStack stack;
    EXPECT_TRUE(stack.isHidden());
    stack.add(QStringLiteral("First"), QStringLiteral("a.mp3"));
    stack.add(QStringLiteral("Second"), QString());
    EXPECT_FALSE(stack.isHidden());
    EXPECT_EQ(titles(stack), (QStringList{"Second", "First"}));
    EXPECT_EQ(stack.banners()[1]->bodyLabel()->text(), QStringLiteral("a.mp3"));
    // Texts come from files and tags: never markup.
    EXPECT_EQ(stack.banners()[1]->bodyLabel()->textFormat(), Qt::PlainText);
    stack.dismissAll();
    EXPECT_TRUE(stack.isHidden());
    EXPECT_TRUE(stack.banners().empty());
}

TEST(NoticeStackTest, TheCloseButtonDismissesOnlyItsBanner)
{
    NoticeStack stack;
    stack.add(QStringLiteral("Kept"), QString());
    stack.add(QStringLiteral("Closed"), QString());
    stack.banners().front()->closeButton()->click();
    // No event loop runs in this test, so deletions deferred by the click are carried out here,
    // before the banners are read again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(titles(stack), QStringList{"Kept"});
}

TEST(NoticeStackTest, ARepeatIsCountedAndTheOldestGoesPastTheLimit)
{
    NoticeStack stack;
    stack.add(QStringLiteral("Could not play"), QStringLiteral("a.mp3"));
    stack.add(QStringLiteral("Other"), QString());
    stack.add(QStringLiteral("Could not play"), QStringLiteral("a.mp3"));
    ASSERT_EQ(stack.banners().size(), 2u);
    EXPECT_TRUE(titles(stack).front().startsWith(QStringLiteral("Could not play")));
    // Neither text has a digit of its own, so the 2 can only be the count; how it is written is
    // left open.
    EXPECT_TRUE(titles(stack).front().contains(QLatin1Char('2')));
    // The same text about another file is another banner.
    stack.add(QStringLiteral("Could not play"), QStringLiteral("b.mp3"));
    EXPECT_EQ(stack.banners().size(), 3u);
    // As many new notices as the limit push out all the earlier ones. The expected list spells out
    // three titles, so it has to change together with the limit.
    for (int i = 0; i < NoticeStack::limit; ++i)
        stack.add(QStringLiteral("Newer %1").arg(i), QString());
    EXPECT_EQ(titles(stack), (QStringList{"Newer 2", "Newer 1", "Newer 0"}));
}
