// Modal cards, See More buttons and the compact top bar show their controls and run their commands.
#include "Tolva/Common/ModalBottomBar.h"
#include "Tolva/Common/TolvaModalViewController.h"
#include "Tolva/Compact/CompactMoreTopBar.h"
#include "Tolva/Window/SeeMoreButton.h"

#include "TolvaCore/Shell/MenuCommandPrinting.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using VeskKitCore::localizedString;

// Builds the modal card, the See More button and the compact top bar on their own, without a main
// window, and checks them through their accessors. The card is tested in two states, first with
// its close button and then with the bar that takes over once that button is hidden. The top bar
// passes its clicks to a callback that records menu commands, so one list shows both which command
// each button runs and in what order.
TEST(TolvaModalTest, ACardShowsItsCloseButtonWithTwentyPointCornersAndNoDoneBar)
{
    TolvaModalViewController card(new QWidget);
    EXPECT_DOUBLE_EQ(card.cardCornerRadius(), 20.0);
    ASSERT_NE(card.dismissButton(), nullptr);
    EXPECT_FALSE(card.dismissButton()->isHidden());
    EXPECT_EQ(card.bottomBarView(), nullptr);
    EXPECT_EQ(card.doneButtonTitle(), localizedString(QStringLiteral("Done"), QStringLiteral("Localizable")));

    // Without its close button the card gets one "Done" that closes it.
    card.dismissButton()->setHidden(true);
    // Comes after the close button is hidden, the state in which the card needs another way to be
    // closed.
    card.installDoneBarIfNeeded();
    auto* bar = qobject_cast<TolvaModalBottomBarView*>(card.bottomBarView());
    // A failed cast gives null, and the next lines dereference the bar, so the test has to stop
    // here.
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1u);
    EXPECT_EQ(bar->actions().front().localizedTitle, card.doneButtonTitle());
}

TEST(SeeMoreButtonTest, EachStyleHasItsTitleAndReconfiguringSwitchesIt)
{
    SeeMoreButton button(SeeMoreButton::Style::seeAll);
    EXPECT_EQ(button.text(), localizedString(QStringLiteral("See All"), QStringLiteral("Library")));
    button.setStyle(SeeMoreButton::Style::showMore);
    EXPECT_EQ(button.text(), QStringLiteral("Show More"));
    EXPECT_EQ(button.accessibleName(), button.text());
    EXPECT_NE(button.focusPolicy(), Qt::NoFocus);
}

TEST(CompactMoreTopBarTest, ButtonsRunTheirCommandsAndTheBarButtonsAreMadeOnce)
{
    std::vector<MenuCommand> performed;
    CompactMoreTopBar bar([&performed](MenuCommand command) { performed.push_back(command); });
    bar.resize(360, 120);
    bar.show();
    QTest::mouseClick(bar.addMusicButton(), Qt::LeftButton);
    QTest::mouseClick(bar.infoButton(), Qt::LeftButton);
    QTest::mouseClick(bar.settingsButton(), Qt::LeftButton);
    // The pointers are kept so that the second call can be compared with them: new buttons with
    // the same look would not be equal.
    const std::vector<QToolButton*> first = bar.navigationBarButtons();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(bar.navigationBarButtons(), first);
    for (QToolButton* button : first)
        button->click();
    using enum MenuCommand;
    // Three clicks on the bar's own buttons give importMusic, about, openSettings; the two
    // navigation buttons then add about and openSettings again.
    EXPECT_EQ(performed, (std::vector<MenuCommand>{importMusic, about, openSettings, about, openSettings}));
    EXPECT_EQ(first[0]->accessibleName(), localizedString(QStringLiteral("About.Tolva"), QStringLiteral("About")));
    EXPECT_GE(first[1]->minimumWidth(), CompactMoreTopBar::barButtonWidth(true));
    EXPECT_TRUE(bar.versionLabel()->text().isEmpty());
    EXPECT_EQ(CompactMoreTopBar::panelCornerRadius(true), 12.0);
    EXPECT_EQ(CompactMoreTopBar::panelCornerRadius(false), 16.0);
    // The casts give the braced list a single element type, without which the loop could not
    // deduce it.
    for (QWidget* control : {static_cast<QWidget*>(bar.addMusicButton()), static_cast<QWidget*>(bar.infoButton())})
        EXPECT_NE(control->focusPolicy(), Qt::NoFocus);
}

} // namespace
