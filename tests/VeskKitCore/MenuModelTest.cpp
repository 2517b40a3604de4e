// Menus and items start as documented and stay writable.
#include "VeskKitCore/Graphics/Menu.h"
#include "VeskKitCore/Graphics/MenuItem.h"

#include <gtest/gtest.h>

using namespace VeskKitCore;
using Attribute = MenuElement::Attribute;

TEST(MenuModel, ItemsAndMenusStartAsDocumentedAndStayWritable)
{
    // The action captures this by reference, so it must outlive every call of the action.
    int runs = 0;
    auto item = std::make_shared<MenuItem>(QStringLiteral("Play"), QStringLiteral("Now"), QIcon(), true,
                                           std::vector<Attribute>{Attribute::destructive},
                                           [&runs](MenuItem& chosen) { runs += chosen.title == "Play"; });
    EXPECT_FALSE(item->isSubmenu);
    EXPECT_TRUE(item->isSelected);
    EXPECT_EQ(item->subtitle, QStringLiteral("Now"));
    EXPECT_TRUE(item->hasAttribute(Attribute::destructive));
    EXPECT_FALSE(item->hasAttribute(Attribute::hidden));
    // The action is handed the item it belongs to and counts only if that item's title is "Play",
    // so a count of 1 proves both the call and its argument.
    item->action(*item);
    EXPECT_EQ(runs, 1);

    // No subtitle or selection is passed, so the two checks that follow read the defaults of a new
    // menu.
    auto menu = Menu::make(QStringLiteral("More"), {item}, QIcon(), {Attribute::displayInline});
    EXPECT_FALSE(menu->subtitle.has_value());
    EXPECT_FALSE(menu->isSelected);
    EXPECT_TRUE(menu->hasAttribute(Attribute::displayInline));
    menu->subtitle = QStringLiteral("Options");
    menu->attributes.clear();
    // The list already holds the item passed to make, so the new one lands at index 1.
    menu->children.push_back(MenuItem::make(QStringLiteral("Stop"), QIcon(), {}));
    EXPECT_EQ(menu->subtitle, QStringLiteral("Options"));
    EXPECT_FALSE(menu->hasAttribute(Attribute::displayInline));
    ASSERT_EQ(menu->children.size(), 2u);
    EXPECT_EQ(menu->children[1]->title, "Stop");
}
