// The window's backdrop follows the playing song's artwork, drops late loads and stands behind everything.
#include "../Player/PlayerScreensFixture.h"

#include "Tolva/Browse/AddToPlaylistSheet.h"
#include "Tolva/Player/FullScreen/PlayerBackdropView.h"
#include "Tolva/Window/FirstRunAppearance.h"
#include "Tolva/Window/PaneStacks.h"
#include "Tolva/Window/RegularContentViewController.h"
#include "Tolva/Window/RegularLayoutController.h"
#include "Tolva/Window/UpNextColumn.h"
#include "Tolva/Window/WindowBackdrop.h"
#include "TolvaCore/Artwork/ArtworkEvents.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaUI/Theme/Theme.h"

#include "Support/TemporaryHome.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

namespace {

using namespace Tolva;
using VeskKitCore::Defaults;

QImage solid(const QColor& colour)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

class WindowBackdropTest : public PlayerScreensTesting::PlayerScreensFixture {
protected:
    QColor middleOf(WindowBackdrop& backdrop) { return backdrop.grab().toImage().pixelColor(backdrop.width() / 2, backdrop.height() / 2); }
};

TEST_F(WindowBackdropTest, FollowsTheCurrentSongAndDropsArtworkLoadedForASongNoLongerPlaying)
{
    std::vector<std::pair<SongPtr, std::function<void(const QImage&)>>> loads;
    ArtworkEvents artworkEvents;
    WindowBackdrop backdrop(player, [&loads](const SongPtr& song, std::function<void(const QImage&)> done) {
        loads.emplace_back(song, std::move(done));
    }, &artworkEvents);
    EXPECT_TRUE(loads.empty()); // nothing plays: nothing to load
    const SongList list = songs(2);
    playQueue(list);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].first, list[0]);
    player->skipToNext();
    settle();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1].first, list[1]);

    loads[0].second(solid(Qt::red)); // late, for the song before
    EXPECT_TRUE(backdrop.artwork().isNull());
    loads[1].second(solid(Qt::blue));
    EXPECT_EQ(backdrop.artwork().pixelColor(0, 0), QColor(Qt::blue));

    // The same song again loads nothing; stale artwork is loaded again, and what arrives is shown.
    emit player->queue().events().currentItemChanged();
    settle();
    EXPECT_EQ(loads.size(), 2u);
    emit artworkEvents.updateNeeded();
    settle();
    ASSERT_EQ(loads.size(), 3u);
    EXPECT_EQ(loads[2].first, list[1]);
    loads[2].second(solid(Qt::green));
    EXPECT_EQ(backdrop.artwork().pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(WindowBackdropTest, PaintsTheSoftenedArtworkUnderTheThemesWashAndTheThemeAloneWithoutIt)
{
    WindowBackdrop backdrop(player, {}, nullptr);
    backdrop.resize(240, 160);
    backdrop.show();
    const QColor background = Theme::current().colors.contentBackground;
    EXPECT_EQ(middleOf(backdrop), background);

    backdrop.setArtwork(solid(QColor(200, 20, 20)));
    VeskKitCore::waitForBackgroundWork();
    settle();
    ASSERT_TRUE(backdrop.hasPicture());
    const QColor washed = middleOf(backdrop);
    EXPECT_NE(washed, background);
    // Mostly the theme's background, tinted towards the red artwork.
    EXPECT_GT(washed.red() - washed.blue(), 8);
    EXPECT_GT(washed.lightnessF(), 0.45);

    // The backdrop turned off in the settings: the theme alone again.
    Defaults::setInteger(2, PlayerBackdropView::modeKey());
    settle();
    VeskKitCore::waitForBackgroundWork();
    settle();
    EXPECT_FALSE(backdrop.hasPicture());
    EXPECT_EQ(middleOf(backdrop), background);

    // Another theme, the backdrop still off: its own background, never the one drawn before. (Turned on
    // first, the backdrop would wash the artwork anew on a background thread, and the middle would be that
    // picture or the theme alone as the thread happened to finish.)
    const Theme before = Theme::current();
    Theme::setCurrent(Theme::BuiltIn::black());
    EXPECT_EQ(middleOf(backdrop), Theme::current().colors.contentBackground);
    EXPECT_NE(middleOf(backdrop), background);
    Theme::setCurrent(before);
    Defaults::setInteger(0, PlayerBackdropView::modeKey());
    settle();
}

class RegularLayoutTest : public PlayerScreensTesting::PlayerScreensFixture {
protected:
    WindowServices services()
    {
        WindowServices made;
        made.player = player;
        made.inBackground = [](std::function<void()> work) { work(); };
        return made;
    }
};

TEST_F(RegularLayoutTest, TheMenusAddToPlaylistPresentsTheSheetForItsSongsAndNothingWithoutSongs)
{
    RegularLayoutController layout(services());
    layout.resize(1000, 700);
    layout.show();
    EXPECT_EQ(layout.presentAddToPlaylist({}), nullptr);
    settle();
    EXPECT_EQ(layout.findChild<AddToPlaylistSheet*>(), nullptr);

    layout.presentAddToPlaylist(songs(2));
    settle();
    auto* sheet = layout.findChild<AddToPlaylistSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->testAttribute(Qt::WA_DeleteOnClose));
    sheet->reject();
}

TEST_F(RegularLayoutTest, TheBackdropStandsBehindTheWholeLayoutAndTakesNoInput)
{
    RegularLayoutController layout(services());
    layout.resize(900, 600);
    layout.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(layout.backdrop()->geometry(), layout.rect());
    EXPECT_TRUE(layout.backdrop()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_NE(layout.childAt(450, 300), layout.backdrop());
    // Lowest of the layout's children: everything else stands on it.
    EXPECT_EQ(layout.children().indexOf(layout.backdrop()), 0);
}

struct FirstRunCase {
    bool regularWidth;
    bool desktop;
    qint64 lightTheme;
    bool desktopWritten;
};

class FirstRunAppearanceTest : public ::testing::TestWithParam<FirstRunCase> {
protected:
    TestSupport::TemporaryHome home;
};

TEST_P(FirstRunAppearanceTest, WritesTheFirstLookOnceAndTheDesktopsLightThemeWins)
{
    const FirstRunCase& c = GetParam();
    const Defaults::Key desktopDone{QStringLiteral("didSetMacThemeDefaults")};
    Defaults::setInteger(3, DefaultsKey::preferredLightTheme());
    FirstRunAppearance::applyIfNeeded(c.regularWidth, c.desktop);
    EXPECT_EQ(Defaults::integerFor(DefaultsKey::preferredLightTheme()), c.lightTheme);
    EXPECT_EQ(Defaults::boolFor(desktopDone), c.desktopWritten);
    EXPECT_EQ(Defaults::colorFor(DefaultsKey::tintColor()).has_value(), c.desktopWritten);
    // Once written, a later appearance leaves the user's choice alone.
    Defaults::setInteger(2, DefaultsKey::preferredLightTheme());
    FirstRunAppearance::applyIfNeeded(c.regularWidth, c.desktop);
    EXPECT_EQ(Defaults::integerFor(DefaultsKey::preferredLightTheme()), 2);
}

INSTANTIATE_TEST_SUITE_P(Idioms, FirstRunAppearanceTest,
                         ::testing::Values(FirstRunCase{true, true, 0, true}, FirstRunCase{true, false, 1, false},
                                           FirstRunCase{false, true, 0, true}, FirstRunCase{false, false, 3, false}));

class UpNextColumnTest : public RegularLayoutTest {};

TEST_F(UpNextColumnTest, TheMenuCommandTogglesTheColumnBesideThePanesAndTheChoiceIsKept)
{
    auto content = std::make_unique<RegularContentViewController>(services());
    content->resize(1200, 700);
    content->show();
    settle();
    UpNextColumn* column = content->upNext();
    EXPECT_FALSE(column->isVisible());
    EXPECT_EQ(column->list(), nullptr); // a hidden column follows no queue

    column->toggle();
    settle();
    content->layout()->activate();
    ASSERT_TRUE(column->isVisible());
    ASSERT_NE(column->list(), nullptr);
    EXPECT_TRUE(UpNextColumn::storedVisible());
    EXPECT_EQ(column->width(), UpNextColumn::columnWidth);
    // Beside the panes: right of the pane column, which gave up its width.
    EXPECT_GE(column->geometry().left(), content->panes()->geometry().right());
    EXPECT_LE(content->panes()->width(), 1200 - content->sidebarWidth() - UpNextColumn::columnWidth);
    EXPECT_EQ(column->titleLabel()->textFormat(), Qt::PlainText);

    // A window made later opens with the column as the user left it.
    auto next = std::make_unique<RegularContentViewController>(services());
    settle();
    EXPECT_TRUE(next->upNext()->isShowing());

    // Changed in one window (or the settings), followed by both.
    column->toggle();
    settle();
    EXPECT_FALSE(column->isVisible());
    EXPECT_FALSE(UpNextColumn::storedVisible());
    EXPECT_FALSE(next->upNext()->isShowing());
}

} // namespace
