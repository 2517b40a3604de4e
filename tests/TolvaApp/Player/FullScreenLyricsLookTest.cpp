// The full-screen player's page is dark in every theme: the buttons of its lyrics (Edit Lyrics, Find
// Lyrics, Paste) are faint platters with light titles on it, not the light buttons of a light theme.
#include "PlayerScreensFixture.h"

#include "Tolva/Player/FullScreen/FullScreenPlayer.h"
#include "Tolva/Player/Lyrics/LyricsPanel.h"

#include "TolvaUI/Theme/Theme.h"

#include <QPushButton>

using namespace Tolva;

namespace {

class FullScreenLyricsLookTest : public PlayerScreensTesting::PlayerScreensFixture {};

// `top` painted over the page's dark base.
QColor overDarkPage(const QColor& top, const QColor& page)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + page.redF() * (1 - a)), float(top.greenF() * a + page.greenF() * (1 - a)),
                            float(top.blueF() * a + page.blueF() * (1 - a)));
}

TEST_F(FullScreenLyricsLookTest, TheLyricsButtonsAreFaintPlattersWithLightTitlesInALightTheme)
{
    Theme::setCurrent(Theme::BuiltIn::white());
    FullScreenPlayer page(player);
    const QList<QPushButton*> buttons = page.lyricsPanel()->findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (const QPushButton* button : buttons) {
        const QPalette& palette = button->palette();
        const QColor face = overDarkPage(palette.color(QPalette::Button), palette.color(QPalette::Base));
        EXPECT_LT(face.lightness(), 80) << button->text().toStdString();
        EXPECT_GT(palette.color(QPalette::ButtonText).lightness(), 200) << button->text().toStdString();
    }
    Theme::setCurrent(Theme::BuiltIn::lightGray());
}

} // namespace
