// The car screen's template model: the push rules, the section markers, rows made on demand with their
// artwork asked only while shown, and the split of the section order into tabs and More.
#include "Tolva/Car/CarSectionOrder.h"
#include "Tolva/Car/CarTemplates.h"
#include "Tolva/Car/CarUI.h"

#include "Support/TemporaryHome.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <gtest/gtest.h>

namespace CarTemplateModelTesting {

using namespace Tolva;
using namespace Tolva::Car;

std::shared_ptr<CarListTemplate> page(const QString& title) { return std::make_shared<CarListTemplate>(title); }

TEST(CarUITest, PushesStopAtFiveTemplatesAndNeverGoOverAPresentedOne)
{
    // The expected value is the stack depth after one more push. With 4 templates the push makes
    // 5; with 5 it is refused and the depth stays 5; with 2 and an alert presented it is refused
    // although there is room.
    struct Case {
        int stacked;
        bool presented;
        int expected;
    };
    for (const Case& c : {Case{1, false, 2}, Case{4, false, 5}, Case{5, false, 5}, Case{2, true, 2}}) {
        CarInterfaceController controller;
        controller.setRootTemplate(page(QStringLiteral("root")));
        // The root already counts as one template, so the loop starts at 1: a depth of 4 takes
        // three pushes.
        for (int index = 1; index < c.stacked; ++index)
            controller.pushTemplate(page(QString::number(index)));
        if (c.presented)
            controller.presentTemplate(page(QStringLiteral("alert")));
        CarUI::push(page(QStringLiteral("new")), &controller);
        EXPECT_EQ(int(controller.templates().size()), c.expected) << c.stacked << c.presented;
        if (c.presented) {
            // Nothing is remembered for after the alert.
            controller.dismissTemplate();
            EXPECT_EQ(int(controller.templates().size()), c.expected);
        }
    }
    CarUI::push(page(QStringLiteral("nowhere")), nullptr); // no car connected: nothing, no crash
}

TEST(CarUITest, MarkersKeepOtherEntriesAndReadOnlyTheirOwnTypes)
{
    CarListTemplate list;
    // An entry of another owner is put in first, so a setter that replaced the whole dictionary
    // instead of merging its own key would lose the 7.
    list.setUserInfo({{QStringLiteral("other"), 7}});
    CarUI::setLibrarySection(LibrarySection::genres, list);
    CarUI::setPlaceholder(true, list);
    EXPECT_EQ(list.userInfo().value(QStringLiteral("other")).toInt(), 7);
    EXPECT_EQ(CarUI::librarySection(list), LibrarySection::genres);
    EXPECT_TRUE(CarUI::isPlaceholder(list));

    // Setting no section takes the key out instead of storing an empty value, and the placeholder
    // mark beside it must survive that.
    CarUI::setLibrarySection(std::nullopt, list);
    EXPECT_FALSE(list.userInfo().contains(QStringLiteral("librarySection")));
    EXPECT_TRUE(CarUI::isPlaceholder(list));

    // The same keys now hold values that must not be accepted: "Podcasts" names no section, and
    // "true" is a string. QVariant would convert that string to true, so the reader has to check
    // the stored type and not just call toBool().
    list.setUserInfo({{QStringLiteral("librarySection"), QStringLiteral("Podcasts")},
                      {QStringLiteral("isPlaceholder"), QStringLiteral("true")}});
    EXPECT_EQ(CarUI::librarySection(list), std::nullopt);
    EXPECT_FALSE(CarUI::isPlaceholder(list));
}

TEST(CarListSectionTest, RowsAreMadeWhenAskedAndAskForArtworkOnlyWhileShown)
{
    int made = 0;
    int asked = 0;
    int cancelled = 0;
    // The factory and the loaders capture the counters by reference. The counters are declared
    // before the section and the list, so they are still alive when those are destroyed at the end
    // of the test.
    auto section = std::make_shared<CarListSection>(100000, [&](int index) -> std::shared_ptr<CarRow> {
        ++made;
        auto item = std::make_shared<CarListItem>(QString::number(index));
        item->setArtworkLoader([&](CarListItem&) -> std::function<void()> {
            ++asked;
            return [&] { ++cancelled; };
        });
        return item;
    });
    CarListTemplate list(QStringLiteral("Songs"), {section});
    // The total comes from the count given to the section, so asking for it makes no row.
    EXPECT_EQ(list.totalRowCount(), 100000);
    EXPECT_EQ(made, 0);

    // The calls to rowAt() make rows 0, 1 and 2, and being shown for the first time runs each
    // one's loader once.
    list.setShownRows({section->rowAt(0), section->rowAt(1), section->rowAt(2)});
    EXPECT_EQ(made, 3);
    EXPECT_EQ(asked, 3);
    // Scrolling by one row: one new request, one cancelled, none asked twice.
    list.setShownRows({section->rowAt(1), section->rowAt(2), section->rowAt(3)});
    // Rows 1 and 2 stay shown and keep their requests. Row 3 comes in, which makes 4 asked, and
    // row 0 leaves unanswered, which makes 1 cancelled.
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(cancelled, 1);
    // An answered row asks no more.
    qobject_cast<CarListItem*>(section->rowAt(2))->finishArtwork(QImage(2, 2, QImage::Format_ARGB32));
    list.setShownRows({});
    // Rows 1 and 3 leave with their requests still open, taking the count from 1 to 3. Row 2 has
    // its image, so nothing is left to cancel for it.
    EXPECT_EQ(cancelled, 3);
    list.setShownRows({section->rowAt(2)});
    EXPECT_EQ(asked, 4);
    // Rows are kept once made: rowAt() was called many times, but only for the indexes 0 to 3.
    EXPECT_EQ(section->madeCount(), 4);
}

TEST(CarInterfaceControllerTest, LeavingAListCancelsItsRowsRequests)
{
    int cancelled = 0;
    auto item = std::make_shared<CarListItem>(QStringLiteral("row"));
    item->setArtworkLoader([&](CarListItem&) -> std::function<void()> { return [&] { ++cancelled; }; });
    auto pushed = std::make_shared<CarListTemplate>(
        QStringLiteral("page"),
        std::vector<CarListSectionPtr>{std::make_shared<CarListSection>(std::vector<std::shared_ptr<CarRow>>{item})});
    CarInterfaceController controller;
    controller.setRootTemplate(page(QStringLiteral("root")));
    controller.pushTemplate(pushed);
    // The loader runs only when the row is shown. Without this call there would be no request for
    // the pop to cancel.
    pushed->setShownRows({item.get()});
    controller.popTemplate();
    EXPECT_EQ(cancelled, 1);
}

// Replaces the whole stored order, so a list left out of a call does not keep its earlier value.
// The default for the hidden list names just the composers.
void setOrder(const QStringList& shown, const QStringList& more,
              const QStringList& hidden = {QStringLiteral("Composers")})
{
    VeskKitCore::Defaults::Dictionary order;
    order.insert(DefaultsKey::librarySectionOrderShown(), shown);
    order.insert(DefaultsKey::librarySectionOrderMore(), more);
    order.insert(DefaultsKey::librarySectionOrderHidden(), hidden);
    VeskKitCore::Defaults::setDictionary(order, DefaultsKey::librarySectionOrder());
}

TEST(CarSectionOrderTest, SplitsTheUserOrderIntoTabsAndMore)
{
    using S = LibrarySection;
    struct Case {
        std::vector<S> shown;
        std::vector<S> more;
        int limit;
        std::vector<S> top;
        std::vector<S> moreAfter;
    };
    // Songs never become a tab and do not move to More either, as the first two cases show. Three
    // tabs fit a limit of 3 exactly. Four do not, and then only limit - 1 = 2 stay as tabs, while
    // playlists and genres go in front of the years already in More.
    const Case cases[] = {
        {{S::artists, S::albums, S::songs},
         {S::playlists, S::genres, S::years},
         3,
         {S::artists, S::albums},
         {S::playlists, S::genres, S::years}},
        {{S::songs}, {S::playlists}, 3, {}, {S::playlists}},
        {{S::artists, S::albums, S::playlists, S::genres},
         {S::years},
         3,
         {S::artists, S::albums},
         {S::playlists, S::genres, S::years}},
        {{S::artists, S::albums, S::playlists}, {S::years}, 3, {S::artists, S::albums, S::playlists}, {S::years}},
    };
    for (const Case& c : cases) {
        auto [top, more] = CarSectionOrderManager::split(c.shown, c.more, c.limit);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(more, c.moreAfter);
    }
}

TEST(CarSectionOrderTest, AReloadTellsOnceForEachListThatChanged)
{
    TestSupport::TemporaryHome home;
    // The sections outside the two visible lists are hidden by name, so the lists told later hold
    // exactly what is written here.
    setOrder({QStringLiteral("Artists"), QStringLiteral("Albums")}, {QStringLiteral("Playlists")},
             {QStringLiteral("Composers"), QStringLiteral("Songs"), QStringLiteral("Genres"), QStringLiteral("Years")});
    CarSectionOrderManager manager;
    // The first reload comes before the handler is set. It gives the manager its starting lists,
    // so the next reload finds nothing changed.
    manager.reload();
    std::vector<std::pair<std::vector<LibrarySection>, std::vector<LibrarySection>>> told;
    manager.setChangeHandler([&](const auto& top, const auto& more) { told.emplace_back(top, more); });

    manager.reload();
    EXPECT_TRUE(told.empty());

    // Both lists change at once: the tabs from artists and albums to albums, More from playlists
    // to genres. That is why two calls are expected from one reload.
    setOrder({QStringLiteral("Albums")}, {QStringLiteral("Genres")},
             {QStringLiteral("Composers"), QStringLiteral("Songs"), QStringLiteral("Artists"),
              QStringLiteral("Playlists"), QStringLiteral("Years")});
    manager.reload();
    ASSERT_EQ(told.size(), 2u);
    // The first call carries the new tabs with the old More list.
    EXPECT_EQ(told[0].first, std::vector<LibrarySection>{LibrarySection::albums});
    EXPECT_EQ(told[0].second, std::vector<LibrarySection>{LibrarySection::playlists});
    EXPECT_EQ(told[1].second, std::vector<LibrarySection>{LibrarySection::genres});
}

} // namespace CarTemplateModelTesting
