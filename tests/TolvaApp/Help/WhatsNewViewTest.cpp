// The what's-new panel: its title with the release dimmed, its three feature rows, its card.
#include "Tolva/Common/TolvaModalViewController.h"
#include "Tolva/Help/WhatsNewView.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace WhatsNewTesting {

using namespace Tolva;

// Both tests below compare against this markup, so the release number in it has to move together
// with the one the view shows.
const QString dimmed = QStringLiteral("<span style=\"color: rgba(255, 255, 255, 60%)\">6.3</span>");

TEST(WhatsNewViewTest, OnlyTheFirstOccurrenceOfTheReleaseIsDimmed)
{
    struct Case {
        QString formatted;
        QString markup;
    };
    // "6.3 and 6.3" gets one span, around the first match. "6.4" is not the release, so it gets no
    // span, but its tags are still escaped: text from a translation must not act as markup.
    for (const Case& c : {Case{"What's New in 6.3", "What's New in " + dimmed}, Case{"6.3 and 6.3", dimmed + " and 6.3"},
                          Case{"Nouveautés", "Nouveautés"}, Case{"<b>6.4</b>", "&lt;b&gt;6.4&lt;/b&gt;"}})
        EXPECT_EQ(WhatsNewView::titleMarkup(c.formatted), c.markup) << c.formatted.toStdString();
}

TEST(WhatsNewViewTest, ThePanelNamesItsReleaseAndKeepsThreeFeatureRowsWhereverItIsPut)
{
    WhatsNewView panel;
    EXPECT_TRUE(panel.titleLabel()->text().contains(dimmed));
    EXPECT_TRUE(panel.secondTitleLabel()->text().isEmpty());
    const QStringList titles{VeskKitCore::localizedString("Import.Info.RemoteFolder.Title", "Import"),
                             VeskKitCore::localizedString("WhatsNew.CloudSync.Title", "About"),
                             VeskKitCore::localizedString("WhatsNew.Years.Title", "About")};
    EXPECT_EQ(panel.featureTitles(), titles);
    // Moving the panel between parents must not build its rows a second time, so the count and the
    // titles are compared again afterwards.
    QWidget first;
    QWidget second;
    panel.setParent(&first);
    panel.setParent(nullptr);
    panel.setParent(&second);
    EXPECT_EQ(panel.featuresLayout()->count(), WhatsNewView::featureCount);
    EXPECT_EQ(panel.featureTitles(), titles);
    // The panel has to leave its parent before the scope ends. `second` is destroyed first and
    // would otherwise delete the panel, which lives on the stack.
    panel.setParent(nullptr);
}

TEST(WhatsNewViewTest, ItsCardsControlsTurnWhite)
{
    auto* panel = new WhatsNewView;
    TolvaModalViewController card(panel);
    panel->setModalController(&card);
    EXPECT_EQ(panel->modalController(), &card);
    // The color is read from the card's palette, not the panel's: the panel affects the controller
    // that shows it.
    EXPECT_EQ(card.palette().color(QPalette::ButtonText), QColor(Qt::white));
}

} // namespace WhatsNewTesting
