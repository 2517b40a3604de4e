// The mini player follows the play state, and a theme option paints its selection only when asked.
#include "TolvaUI/Theme/Theme.h"
#include "TolvaUI/Views/MarqueeLabel.h"
#include "TolvaUI/Views/MiniPlayerView.h"
#include "TolvaUI/Views/ThemeVariantOptionView.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;

// Checks two small widgets through their accessors, with no window shown. The mini player is read
// before and after updatePlayPauseButton(true): its button is named after what a press would do,
// so a paused player says Play. The option view works in two steps, as setSelected() only stores
// the state and updateSelection() turns it into border and checkmark values. Expected texts and
// theme colours are looked up at run time, so they hold in whichever language or theme is current.
TEST(MiniPlayerView, StartsPausedAndFollowsThePlayState)
{
    MiniPlayerView view;
    const QString play = VeskKitCore::localizedString(QStringLiteral("Play"), QStringLiteral("PlayerView"));
    const QString pause = VeskKitCore::localizedString(QStringLiteral("Pause"), QStringLiteral("PlayerView"));
    EXPECT_EQ(view.playPauseButton()->accessibleName(), play);
    EXPECT_EQ(view.secondButton()->accessibleName(), VeskKitCore::localizedString(QStringLiteral("Next"), QStringLiteral("PlayerView")));
    // QIcon has no equality operator, so the glyphs are compared as rendered pixels. The paused
    // one has to be taken before the update replaces it.
    const QImage paused = view.playPauseButton()->icon().pixmap(20, 20).toImage();
    view.updatePlayPauseButton(true);
    EXPECT_EQ(view.playPauseButton()->accessibleName(), pause);
    EXPECT_NE(view.playPauseButton()->icon().pixmap(20, 20).toImage(), paused) << "a different glyph";
    EXPECT_DOUBLE_EQ(view.titleLabel()->scrollRate(), MiniPlayerView::scrollRate);
    EXPECT_EQ(view.titleLabel()->textColor(), Theme::current().colors.text.primary);
    EXPECT_EQ(view.subtitleLabel()->textColor(), Theme::current().colors.text.tertiary);
}

TEST(ThemeVariantOptionView, SelectionPaintsOnlyWhenAsked)
{
    ThemeVariantOptionView view;
    view.resize(96, 72);
    EXPECT_TRUE(view.isSelected());
    EXPECT_DOUBLE_EQ(view.borderWidth(), 3.0);
    EXPECT_EQ(view.borderColor(), Theme::tintColor());
    EXPECT_DOUBLE_EQ(view.checkmarkOpacity(), 1.0);
    view.setSelected(false);
    EXPECT_DOUBLE_EQ(view.borderWidth(), 3.0) << "nothing changes before updateSelection()";
    view.updateSelection();
    EXPECT_DOUBLE_EQ(view.borderWidth(), 1.0);
    EXPECT_EQ(view.borderColor(), Theme::current().colors.separator);
    EXPECT_DOUBLE_EQ(view.checkmarkOpacity(), 0.0);
    // The card and its strip take the option's theme; the label its primary text colour.
    view.setTheme(Theme::BuiltIn::black());
    view.applyTheme();
    EXPECT_EQ(view.label()->palette().color(QPalette::WindowText), Theme::BuiltIn::black().colors.text.primary);
    const QImage drawn = view.grab().toImage();
    // The point comes from the grabbed image's own size, so it stays at the same spot when the
    // grab is scaled; unscaled it is (48, 18). rgb() leaves alpha out of the comparison.
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 4).rgb(), Theme::BuiltIn::black().colors.contentBackground.rgb());
    int taps = 0;
    view.setTapAction([&] { ++taps; });
    QTest::mouseClick(&view, Qt::LeftButton, {}, {48, 20});
    QTest::keyClick(&view, Qt::Key_Space);
    // One tap from the click and one from the Space key: both run the same action.
    EXPECT_EQ(taps, 2);
}

} // namespace
