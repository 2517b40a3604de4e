// Text size follows every font change until released, and a gone owner is never called.
#include "VeskKitCoreUI/ContentSizeCategory.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace VeskKitCore;

namespace {

// Counts how often an observer is told of the text size while the application font changes.
// Observing calls the owner once at once, then again for each font change, until the connection is
// reset or the owner is destroyed.
class AdaptiveLabel : public QWidget, public AdaptiveType {
public:
    void adaptToContentSize() override { ++adaptations; }
    int adaptations = 0;
};

// Changes the application font and puts it back.
void changeApplicationFont()
{
    const QFont original = QApplication::font();
    QFont bigger = original;
    bigger.setPointSize(original.pointSize() + 3);
    QApplication::setFont(bigger);
    QApplication::setFont(original);
}

} // namespace

TEST(ContentSizeCategory, AdaptsAtOnceAndOnEveryFontChangeUntilReleased)
{
    AdaptiveLabel label;
    ScopedConnection observation = observeContentSizeCategory(&label);
    EXPECT_EQ(label.adaptations, 1);
    changeApplicationFont();
    // One call came from observing and two from the helper, which sets the bigger font and then
    // the original: 1 + 2 = 3. No events are processed in between, so the calls must arrive within
    // setFont.
    EXPECT_EQ(label.adaptations, 3);
    observation.reset();
    changeApplicationFont();
    EXPECT_EQ(label.adaptations, 3);
}

TEST(ContentSizeCategory, AGoneOwnerIsNotCalled)
{
    int calls = 0;
    auto owner = std::make_unique<QObject>();
    ScopedConnection observation = observeContentSizeCategory(owner.get(), [&calls] { ++calls; });
    EXPECT_EQ(calls, 1);
    // The connection is still held here, so only the owner's destruction can stop the calls.
    owner.reset();
    changeApplicationFont();
    EXPECT_EQ(calls, 1);
}
