// Small controls: press feedback, progress circles, contextual messages, calls to action readable on the tint.
#include "TolvaUI/Cells/NowPlayingIndicator.h"
#include "TolvaUI/Controls/DragIndicatorView.h"
#include "TolvaUI/Controls/HighlightEffectButton.h"
#include "TolvaUI/Controls/ProgressCircleView.h"
#include "TolvaUI/Resources/ModuleImages.h"
#include "TolvaUI/Theme/Theme.h"
#include "TolvaUI/Views/ContextualMessage.h"
#include "TolvaUI/Views/ElevatedImageView.h"
#include "TolvaUI/Views/PlayerEmptyStateView.h"
#include "TolvaUI/Views/MarqueeLabel.h"
#include "TolvaUI/Views/TitleSubtitleView.h"

#include "VeskKit/Motion/Animator.h"

#include "Support/EventLoop.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Animations are scaled to zero duration, so animated values can be checked right after they are
// set. The scale is global, which is why it is put back to 1.0 after each test.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { VeskKit::setAnimationDurationScale(0.0); }
    void TearDown() override { VeskKit::setAnimationDurationScale(1.0); }
};

TEST_F(ControlsTest, HighlightButtonPressFeedback)
{
    HighlightEffectButton button;
    std::vector<bool> actions;
    button.highlightActions = [&](bool pressed, HighlightEffectButton&) { actions.push_back(pressed); };
    button.setBackgroundColor(Qt::blue);
    button.highlightedBackgroundColor = Qt::red;
    button.highlightedAlpha = 0.6;
    button.setHighlighted(true);
    EXPECT_EQ(button.backgroundColor(), QColor(Qt::red));
    EXPECT_DOUBLE_EQ(button.alpha(), 0.6);
    // Repeating a state must not run the callback again, or one press could start its feedback
    // twice.
    button.setHighlighted(true);
    EXPECT_EQ(actions.size(), 1u) << "the same state again does nothing";
    button.setHighlighted(false);
    EXPECT_EQ(button.backgroundColor(), QColor(Qt::blue));
    EXPECT_DOUBLE_EQ(button.alpha(), 1.0);
    EXPECT_EQ(actions, (std::vector<bool>{true, false}));

    // Being disabled dims the button to 0.24, and the end of a press has to return to that value.
    // Restoring a fixed 1.0 would make a disabled button look usable.
    button.setEnabled(false);
    EXPECT_DOUBLE_EQ(button.alpha(), 0.24);
    button.setHighlighted(true);
    button.setHighlighted(false);
    EXPECT_DOUBLE_EQ(button.alpha(), 0.24);
}

TEST_F(ControlsTest, HighlightButtonPresets)
{
    // The current theme and tint are global and outlive a test, so both are set before the button
    // takes its colours from them.
    Theme::setCurrent(Theme::BuiltIn::lightGray());
    Theme::setTintColor(QColor(0, 0, 255));
    HighlightEffectButton button;
    button.configureFilled();
    EXPECT_EQ(button.backgroundColor(), QColor(0, 0, 255));
    EXPECT_EQ(button.titleColor(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(button.highlightedAlpha, 0.6);
    button.configureTinted(QColor(Qt::red));
    // QColor stores alpha as an integer, so 0.1 doesn't come back exactly and needs a tolerance.
    EXPECT_NEAR(button.backgroundColor().alphaF(), 0.1f, 1e-3);
    EXPECT_EQ(button.titleColor(), QColor(Qt::red));
    button.applyThemeColors(QColor(Qt::red));
    EXPECT_EQ(button.titleColor(), QColor(Qt::red));
    ASSERT_TRUE(button.highlightedBackgroundColor);
    // rgb() leaves out the alpha, so this checks only that the highlight is based on the tint and
    // not on the red passed in.
    EXPECT_EQ(button.highlightedBackgroundColor->rgb(), QColor(0, 0, 255).rgb());
    button.configureBordered();
    EXPECT_NEAR(button.backgroundColor().alphaF(), 0.046f, 1e-3);
    button.setCornerRadius(8);
    EXPECT_EQ(button.cornerRadius(), 8.0);
}

// The diameter is fixed, and resizing the view only moves the ring.
TEST_F(ControlsTest, ProgressCircleKeepsItsDiameterCentred)
{
    ProgressCircleView circle;
    circle.resize(40, 30);
    circle.setDiameter(16);
    // Centred in 40 x 30: (40 - 16) / 2 = 12 across and (30 - 16) / 2 = 7 down.
    EXPECT_EQ(circle.ringRect(), QRectF(12, 7, 16, 16));
    circle.resize(10, 10);
    // In a view smaller than the ring the origin turns negative, (10 - 16) / 2 = -3, and the ring
    // keeps its size instead of shrinking.
    EXPECT_EQ(circle.ringRect(), QRectF(-3, -3, 16, 16));
    // Passing false skips the animation for this one change; the view's own setting stays on, as
    // the check below shows.
    circle.setProgress(0.4, false);
    EXPECT_DOUBLE_EQ(circle.displayedProgress(), 0.4);
    EXPECT_TRUE(circle.animatesProgress());
    circle.setProgress(0.8);
    EXPECT_DOUBLE_EQ(circle.displayedProgress(), 0.8);
}

// Each shape is a line of three points: ends at x 2 and 34, middle at 18, in a 36 wide area. The
// heights lie on or 2 either side of the centre at 6, so pointing up puts the middle at 4 and the
// ends at 8, and pointing down swaps them.
TEST_F(ControlsTest, DragIndicatorShapes)
{
    EXPECT_EQ(DragIndicatorView::shape(DragIndicatorState::pointingUp, QSizeF(36, 12), 4, 0),
              QPolygonF({QPointF(2, 8), QPointF(18, 4), QPointF(34, 8)}));
    EXPECT_EQ(DragIndicatorView::shape(DragIndicatorState::flat, QSizeF(36, 12), 4, 0),
              QPolygonF({QPointF(2, 6), QPointF(18, 6), QPointF(34, 6)}));
    EXPECT_EQ(DragIndicatorView::shape(DragIndicatorState::pointingDown, QSizeF(36, 12), 4, 0),
              QPolygonF({QPointF(2, 4), QPointF(18, 8), QPointF(34, 4)}));
    // Without any width there is nothing to draw, and the result is an empty polygon.
    EXPECT_TRUE(DragIndicatorView::shape(DragIndicatorState::flat, QSizeF(0, 12), 4, 0).isEmpty());
    DragIndicatorView view;
    view.resize(36, 12);
    view.setState(DragIndicatorState::pointingUp);
    // value() yields a default point when the index is out of range, so an empty shape fails the
    // check instead of reading past the end.
    EXPECT_EQ(view.displayedShape().value(1), QPointF(18, 4));
}

TEST_F(ControlsTest, ContextualMessageContent)
{
    ContextualMessage message;
    // Blank is judged without the spaces, but the label keeps the text exactly as it was given.
    message.setTitle(QStringLiteral("   "));
    message.setBody(QStringLiteral("Body"));
    message.setShowsCloseButton(false);
    EXPECT_TRUE(message.titleLabel()->isHidden()) << "a blank title is hidden";
    EXPECT_EQ(message.titleLabel()->text(), QStringLiteral("   "));
    EXPECT_FALSE(message.bodyLabel()->isHidden());
    EXPECT_TRUE(message.primaryButton()->isHidden());
    EXPECT_TRUE(message.secondaryButton()->isHidden());
    // Both gaps start at 5 and widen only when there is something to set apart: an icon takes the
    // content spacing to 10, a primary action takes the main spacing to 15.
    EXPECT_EQ(message.mainSpacing(), 5);
    EXPECT_EQ(message.contentSpacing(), 5);
    message.setIcon(QStringLiteral("info.circle"));
    EXPECT_EQ(message.contentSpacing(), 10);
    int primary = 0;
    message.setPrimaryCTA(ContextualMessage::CallToAction{QStringLiteral("Go"), [&](ContextualMessage&) { ++primary; }});
    EXPECT_FALSE(message.primaryButton()->isHidden());
    EXPECT_EQ(message.mainSpacing(), 15);
    message.primaryButton()->click();
    EXPECT_EQ(primary, 1);
    // The close button does nothing without a dismiss action, and only calls it with one.
    message.setShowsCloseButton(true);
    message.closeButton()->click();
    int dismissed = 0;
    message.dismissAction = [&](ContextualMessage&) { ++dismissed; };
    message.closeButton()->click();
    EXPECT_EQ(dismissed, 1);
    // The button's corners follow the message's at half the radius, 16 giving 8.
    message.setCornerRadius(16);
    EXPECT_EQ(message.primaryButton()->cornerRadius(), 8.0);
}

TEST_F(ControlsTest, ContextualMessagePlatterColours)
{
    Theme::setCurrent(Theme::BuiltIn::lightGray());
    ContextualMessage message;
    // Without a colour of its own the platter takes the theme's alternate cell background, and
    // passing nullopt below goes back to it.
    EXPECT_EQ(message.platterColor(), Theme::current().colors.alternateCellBackground);
    message.setPlatterBackgroundColor(QColor(Qt::darkCyan));
    EXPECT_EQ(message.platterColor(), QColor(Qt::darkCyan));
    EXPECT_NEAR(message.bodyLabel()->palette().color(QPalette::WindowText).alphaF(), 0.84f, 1e-3);
    message.setPlatterBackgroundColor(std::nullopt);
    EXPECT_EQ(message.platterColor(), Theme::current().colors.alternateCellBackground);
}

// The primary call to action's title is the theme's base colour on the tint unless its opposite
// reads better: the dark themes' black would hardly read on an indigo tint.
TEST_F(ControlsTest, ThePrimaryCallToActionReadsOnTheTintInEveryTheme)
{
    // The tint is shared by the whole process, so the old value is kept here and restored after
    // the loop.
    const QColor tintBefore = Theme::tintColor();
    const QColor indigo(0x5E, 0x5C, 0xE6);
    const QColor paleYellow(0xFF, 0xE6, 0x80);
    // The cases that need the opposite colour are the dark themes on indigo, where black gives way
    // to white, and the white theme on pale yellow, where white gives way to black. The rest keep
    // their base colour.
    const struct {
        Theme theme;
        QColor tint;
        QColor title;
    } cases[] = {
        {Theme::BuiltIn::lightGray(), indigo, Qt::white}, {Theme::BuiltIn::white(), indigo, Qt::white},
        {Theme::BuiltIn::darkGray(), indigo, Qt::white},  {Theme::BuiltIn::black(), indigo, Qt::white},
        {Theme::BuiltIn::white(), paleYellow, Qt::black}, {Theme::BuiltIn::black(), paleYellow, Qt::black},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.theme.identifier.toStdString() + " " + testCase.tint.name().toStdString());
        // Tint and theme are both in place before the message is built, so its colours come from
        // this case and not the one before.
        Theme::setTintColor(testCase.tint);
        Theme::setCurrent(testCase.theme);
        ContextualMessage message;
        message.themeDidChange();
        EXPECT_EQ(message.primaryButton()->titleColor(), testCase.title);
        // With the white style the colours trade places, and the tint becomes the title's colour.
        message.setUsesWhiteCTA(true);
        EXPECT_EQ(message.primaryButton()->titleColor(), testCase.tint);
    }
    Theme::setTintColor(tintBefore);
    Theme::setCurrent(Theme::BuiltIn::lightGray());
}

TEST_F(ControlsTest, EmptyStateStacksMoreThanTwoActions)
{
    PlayerEmptyStateView view;
    int ran = 0;
    // Up to two actions sit side by side. The second has an empty handler, which is accepted and
    // still gets its button.
    view.setActions({{QStringLiteral("One"), [&] { ++ran; }}, {QStringLiteral("Two"), {}}});
    EXPECT_EQ(view.actionButtons().size(), 2u);
    EXPECT_FALSE(view.stacksActionsVertically());
    view.actionButtons().front()->click();
    EXPECT_EQ(ran, 1);
    // Each call replaces the whole set, so this leaves three buttons and not five, and an empty
    // list removes them all.
    view.setActions({{QStringLiteral("One"), {}}, {QStringLiteral("Two"), {}}, {QStringLiteral("Three"), {}}});
    EXPECT_EQ(view.actionButtons().size(), 3u);
    EXPECT_TRUE(view.stacksActionsVertically());
    view.setActions({});
    EXPECT_TRUE(view.actionButtons().empty());
}

TEST_F(ControlsTest, EmptyStateFollowsItsCustomTheme)
{
    Theme::setCurrent(Theme::BuiltIn::lightGray());
    PlayerEmptyStateView view;
    // A theme given to the view outranks the global one: the change to white below must not reach
    // the title, even when themeDidChange() is called.
    view.setEffectiveTheme(Theme::BuiltIn::black());
    EXPECT_EQ(view.titleLabel()->palette().color(QPalette::WindowText), Theme::BuiltIn::black().colors.text.secondary);
    Theme::setCurrent(Theme::BuiltIn::white());
    view.themeDidChange();
    EXPECT_EQ(view.titleLabel()->palette().color(QPalette::WindowText), Theme::BuiltIn::black().colors.text.secondary);
    // Clearing the custom theme lets the view follow the global one again; the colours are checked
    // after the next themeDidChange().
    view.setCustomTheme(std::nullopt);
    view.themeDidChange();
    EXPECT_EQ(view.titleLabel()->palette().color(QPalette::WindowText), Theme::BuiltIn::white().colors.text.secondary);
    Theme::setCurrent(Theme::BuiltIn::lightGray());
}

TEST_F(ControlsTest, TitleSubtitleHidesAnAbsentSubtitle)
{
    TitleSubtitleView view;
    view.setTitle(QStringLiteral("Title"));
    // An absent subtitle differs from an empty one: nullopt hides the label, while an empty string
    // keeps it in place with no text.
    view.setSubtitle(std::nullopt);
    EXPECT_TRUE(view.subtitleLabel()->isHidden());
    EXPECT_FALSE(view.subtitle());
    view.setSubtitle(QString());
    EXPECT_FALSE(view.subtitleLabel()->isHidden());
    EXPECT_EQ(view.subtitle(), QString());
    view.setTextAlignment(Qt::AlignRight);
    EXPECT_EQ(view.titleLabel()->alignment(), Qt::AlignRight);
    EXPECT_EQ(view.subtitleLabel()->alignment(), Qt::AlignRight);
}

TEST_F(ControlsTest, EveryModuleImageDrawsAndUnknownOnesAreSkipped)
{
    for (const QString& name : ModuleImages::names()) {
        const QImage image = ModuleImages::image(name, 2.0);
        EXPECT_FALSE(image.isNull()) << name.toStdString();
    }
    EXPECT_TRUE(ModuleImages::image(QStringLiteral("no-such-image"), 1.0).isNull());
    EXPECT_TRUE(ModuleImages::pixmap(QStringLiteral("no-such-image"), QSizeF(10, 10), 1.0).isNull());
    // The two placeholders differ, so whether an image is a template can't be told from the start
    // of its name.
    EXPECT_FALSE(ModuleImages::isTemplate(QStringLiteral("placeholder-artwork")));
    EXPECT_TRUE(ModuleImages::isTemplate(QStringLiteral("placeholder-song")));
}

TEST_F(ControlsTest, NowPlayingFramesAreTintedOnRequest)
{
    EXPECT_EQ(NowPlayingIndicator::frames().size(), 28u);
    Theme::setTintColor(QColor(255, 0, 0));
    // The tinted frames belong to the tint in force when retint() runs, so it has to follow a
    // change of tint; tintedWith() tells which colour they carry.
    NowPlayingIndicator::retint();
    ASSERT_EQ(NowPlayingIndicator::tintedFrames().size(), 28u);
    EXPECT_EQ(NowPlayingIndicator::tintedWith(), QColor(255, 0, 0));
    EXPECT_EQ(NowPlayingIndicator::frameIndex(0.0), 0);
    // The 28 frames share a cycle of 1.1 s, so half a cycle gives 0.5 * 28 = 14.
    EXPECT_EQ(NowPlayingIndicator::frameIndex(1.1 * 0.5), 14);
    // Time wraps after each cycle: 0.01 s into the fourth is 0.01 / 1.1 * 28, about 0.25, which
    // rounds down to frame 0.
    EXPECT_EQ(NowPlayingIndicator::frameIndex(1.1 * 3 + 0.01), 0);
    // Negative and NaN times fall back to frame 0, so the result can be used as an index without a
    // check by the caller.
    EXPECT_EQ(NowPlayingIndicator::frameIndex(-1.0), 0);
    EXPECT_EQ(NowPlayingIndicator::frameIndex(std::nan("")), 0);
}

TEST_F(ControlsTest, ElevatedImageShowsOnlyTheLatestGlow)
{
    QWidget host;
    host.resize(300, 300);
    // The host is the parent and deletes the view, so the test must not.
    auto* view = new ElevatedImageView(&host);
    view->setUsesRadiosity(true);
    view->setImageGeometry(QRect(50, 50, 100, 100));
    EXPECT_EQ(view->imageRect().size(), QSizeF(100, 100));
    host.show();
    QImage red(64, 64, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    QImage blue(64, 64, QImage::Format_ARGB32_Premultiplied);
    blue.fill(Qt::blue);
    view->setImage(red);
    // Set straight after the red image, before events are processed, so a glow made for red must
    // not end up as the one shown.
    view->setImage(blue);
    // Taken after the last image is set. The number must still be the same when the glow arrives,
    // since receiving a result doesn't start a new round.
    const auto generation = view->radiosityGeneration();
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !view->radiosityImage().isNull(); }));
    EXPECT_EQ(view->radiosityGeneration(), generation);
    const QImage glow = view->radiosityImage();
    // Sampled in the middle, away from edges where a glow may fade out.
    const QColor centre = glow.pixelColor(glow.width() / 2, glow.height() / 2);
    EXPECT_GT(centre.blue(), centre.red()) << "the glow is made from the last image";

    view->setShadow(VeskKitCore::Shadow(4, 2, 0.3f));
    view->setMatchesShadowToRadiosity(true);
    // Matching replaces the radius and offset of the shadow set above with 16 and 6, while its
    // opacity of 0.3 is kept.
    EXPECT_EQ(view->effectiveShadow().radius, 16.0);
    EXPECT_EQ(view->effectiveShadow().offset, QSizeF(0, 6));
    EXPECT_FLOAT_EQ(view->effectiveShadow().opacity, 0.3f);
}

} // namespace
