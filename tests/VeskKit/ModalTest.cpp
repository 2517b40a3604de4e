// Modal cards present over their host, stack, close from the top with Escape and tell their moments.
#include "VeskKit/Modal/CardModalViewController.h"
#include "VeskKit/Motion/Animator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace VeskKit;

namespace {

using Result = CardModalViewController::InteractionResult;

// Notes each moment in order. The two "will" methods also call the base class, so its own handling
// still runs; the note is taken first.
class Host : public ModalSupportingViewController {
public:
    std::vector<QString> moments;
    void modalWillPresent(AbstractModalViewController* modal) override
    {
        moments.push_back(QStringLiteral("willPresent"));
        ModalSupportingViewController::modalWillPresent(modal);
    }
    void modalDidPresent(AbstractModalViewController*) override { moments.push_back(QStringLiteral("didPresent")); }
    void modalWillDismiss(AbstractModalViewController* modal) override
    {
        moments.push_back(QStringLiteral("willDismiss"));
        ModalSupportingViewController::modalWillDismiss(modal);
    }
    void modalDidDismiss(AbstractModalViewController*) override { moments.push_back(QStringLiteral("didDismiss")); }
};

// With a duration scale of zero, animations finish inside the call that starts them, so the tests
// can check final positions right after present or dismiss without waiting.
class ModalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setAnimationDurationScale(0.0);
        host.resize(900, 700);
        // Shown because isVisible() on a child is true only when its ancestors are visible too.
        host.show();
    }
    // The scale is global and would otherwise stay at zero for the tests that follow.
    void TearDown() override { setAnimationDurationScale(1.0); }

    // The label's minimum size of 400 by 240 gives the card some extent inside the 900 by 700
    // host. The card has no parent until it is presented.
    CardModalViewController* makeCard(const QString& text)
    {
        auto* label = new QLabel(text);
        label->setMinimumSize(400, 240);
        return new CardModalViewController(label);
    }

    Host host;
};

} // namespace

TEST_F(ModalTest, ACardIsPresentedOverItsHostAndTellsItsMoments)
{
    CardModalViewController* card = makeCard(QStringLiteral("Hello"));
    bool presented = false;
    // The completion has run by the time present returns, thanks to the zero duration.
    card->present(&host, [&presented] { presented = true; });
    EXPECT_TRUE(presented);
    EXPECT_TRUE(card->isPresented());
    EXPECT_FALSE(card->isPresenting());
    EXPECT_EQ(host.presentedModal(), card);
    // The controller covers the whole host, while cardRect is the smaller card centred in it.
    EXPECT_EQ(card->geometry(), host.rect());
    EXPECT_DOUBLE_EQ(card->backgroundDimming(), 0.52);
    EXPECT_TRUE(card->containerView()->isVisible());
    EXPECT_TRUE(card->cardFrame().opacity == 1.0 && card->cardFrame().rotationX == 0.0);
    EXPECT_EQ(card->cardRect().center().y(), host.rect().center().y());
    EXPECT_EQ((std::vector<QString>{QStringLiteral("willPresent"), QStringLiteral("didPresent")}), host.moments);
}

TEST_F(ModalTest, TheCloseButtonReportsNeutralBeforeTheCardGoes)
{
    // A QPointer turns null when the object is deleted, which is how the end of the test sees the
    // card go.
    QPointer<CardModalViewController> card = makeCard(QStringLiteral("Bye"));
    std::vector<QString> order;
    // The card is captured by reference, so the action sees the pointer's state at the time of the
    // call: the result is reported while the card still has its parent.
    card->dismissAction = [&order, &card](Result result) {
        order.push_back(result == Result::neutral ? QStringLiteral("neutral") : QStringLiteral("other"));
        order.push_back(card && card->parentWidget() ? QStringLiteral("still attached") : QStringLiteral("gone"));
    };
    card->present(&host);
    card->dismissButton()->click();
    EXPECT_EQ((std::vector<QString>{QStringLiteral("neutral"), QStringLiteral("still attached")}), order);
    EXPECT_EQ(host.presentedModal(), nullptr);
    EXPECT_EQ(host.moments.back(), QStringLiteral("didDismiss"));
    // Runs the pending deferred deletions by hand, since no event loop is running to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(card);
}

TEST_F(ModalTest, StackedCardsSlideTheLowerCardUpAndEscapeClosesTheTopOne)
{
    CardModalViewController* lower = makeCard(QStringLiteral("Lower"));
    lower->present(&host);
    // Remembered to show that the lower card returns to exactly this place once the upper one is
    // closed.
    const QRect before = lower->cardRect();
    QPointer<CardModalViewController> upper = makeCard(QStringLiteral("Upper"));
    upper->present(lower);
    // The lower card's bottom edge ends 44 points below the top.
    EXPECT_EQ(lower->cardRect().bottom() + 1, 44);
    // A card over another card adds no dimming of its own; the lower one already dims the host, by
    // 0.52 as in the first test.
    EXPECT_DOUBLE_EQ(upper->backgroundDimming(), 0.0);
    EXPECT_EQ(host.presentedModal(), lower);

    // Stays empty unless the action is called, so a missing report cannot pass for neutral. Escape
    // gives the same result as the close button.
    std::optional<Result> result;
    upper->dismissAction = [&result](Result r) { result = r; };
    QTest::keyClick(upper.data(), Qt::Key_Escape);
    EXPECT_EQ(result, Result::neutral);
    EXPECT_EQ(lower->cardRect(), before);
    // Escape closed only the top card; the lower one has to be dismissed separately.
    EXPECT_TRUE(lower->isPresented());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(upper);

    lower->dismiss(Result::success);
    EXPECT_FALSE(lower->isPresented());
}

TEST_F(ModalTest, WaitingVerticalOffsetKeyboardAndCornerRadius)
{
    CardModalViewController* card = makeCard(QStringLiteral("Wait"));
    card->present(&host);
    card->setWaiting(true);
    EXPECT_TRUE(card->waitingStageView()->isVisible());
    card->setWaiting(false);
    EXPECT_FALSE(card->waitingStageView()->isVisible());
    EXPECT_FALSE(card->isWaiting());

    // The resting centre, from which the offsets below are measured. The tolerance of 1 allows for
    // rounding to whole pixels.
    const int centre = card->cardRect().center().y();
    card->setVerticalOffset(-50, true);
    EXPECT_NEAR(card->cardRect().center().y(), centre - 50, 1);
    // Back to zero, so that the next check measures the keyboard's effect alone.
    card->setVerticalOffset(0, false);
    // The keyboard's top is at 400 in a host 700 high. The card moves to the middle of the space
    // left above it, from about 350 to 200, which is 150 up.
    card->keyboardWillChangeFrame({QRectF(0, 400, 900, 300), 0.25});
    EXPECT_TRUE(card->isShowingKeyboard());
    EXPECT_NEAR(card->cardRect().center().y(), centre - 150, 1);
    // While the keyboard shows, a new vertical offset does not move the card.
    card->setVerticalOffset(80, false);
    EXPECT_NEAR(card->cardRect().center().y(), centre - 150, 1);
    // A change without a frame does not count as hiding: the card still takes the keyboard as
    // shown.
    card->keyboardWillChangeFrame({std::nullopt, 0.25});
    EXPECT_TRUE(card->isShowingKeyboard());

    EXPECT_DOUBLE_EQ(card->cardCornerRadius(), 12.0);
    card->setCardCornerRadius(20.0);
    EXPECT_DOUBLE_EQ(card->cardCornerRadius(), 20.0);
}

TEST_F(ModalTest, PresentingOverTheKeyWindowMakesAndRemovesItsOwnHost)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    // presentOver is given no host and has to find the active window itself, so this window must
    // be active before the call.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    CardModalViewController* card = makeCard(QStringLiteral("Over"));
    card->presentOver();
    auto* context = qobject_cast<ModalSupportingViewController*>(card->parentWidget());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->parentWidget(), &window);
    // Watches the host made for this card. Dismissing the card must remove that host too, once the
    // deferred deletions have run; otherwise it would stay behind over the window.
    QPointer<ModalSupportingViewController> guard = context;
    card->dismiss(Result::cancelled);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
}
