// Menus become Qt menus in order, with their attributes and nesting, and choosing runs the item's action.
#include "VeskKitCoreUI/MenuConversion.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

using namespace VeskKitCore;
using Attribute = MenuElement::Attribute;

namespace {

// Builds Menu trees, converts them with uiMenu and inspects the QMenu that comes back, by its
// flattened titles and by the state of its actions. Each converted menu is owned by the test
// through a unique_ptr, and its actions are valid only while that pointer lives.
std::shared_ptr<MenuItem> item(const QString& title, std::vector<Attribute> attributes = {}, MenuItem::Action action = {})
{
    return std::make_shared<MenuItem>(title, std::nullopt, QIcon(), false, std::move(attributes), std::move(action));
}

// Writes a separator as a bar followed by its text, so a plain one reads "|" and one titled Sort
// reads "|Sort". Order, grouping and section titles can then be compared as one list. A submenu
// appears only by its title.
QStringList titles(const QMenu& menu)
{
    QStringList result;
    for (const QAction* action : menu.actions())
        result << (action->isSeparator() ? QStringLiteral("|") + action->text() : action->text());
    return result;
}

} // namespace

TEST(MenuConversion, ChildrenKeepTheirOrderAndSubmenusNest)
{
    const auto sub = Menu::make(QStringLiteral("Sub"), {item(QStringLiteral("Inner"))});
    const Menu menu(QStringLiteral("Top"), QIcon(), {}, {item(QStringLiteral("A")), item(QStringLiteral("B")), sub});
    std::unique_ptr<QMenu> converted(uiMenu(menu));
    EXPECT_EQ(converted->title(), "Top");
    EXPECT_EQ(titles(*converted), (QStringList{"A", "B", "Sub"}));
    // Index 2 is the submenu, after A and B; an ordinary action would return null from menu().
    QMenu* nested = converted->actions()[2]->menu();
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(titles(*nested), QStringList{"Inner"});

    // Built anew on every call.
    std::unique_ptr<QMenu> again(uiMenu(menu));
    // Both menus are alive at this point, so different addresses prove that the second is not a
    // cached copy.
    EXPECT_NE(again.get(), converted.get());
    EXPECT_EQ(titles(*again), titles(*converted));
}

TEST(MenuConversion, ItemAttributesSubtitleAndSelection)
{
    struct Case {
        std::vector<Attribute> attributes;
        bool destructive;
        bool enabled;
        bool visible;
    };
    const Case cases[] = {
        {{Attribute::destructive, Attribute::disabled}, true, false, true},
        {{Attribute::displayInline}, false, true, true},
        {{Attribute::hidden}, false, false, false}, // Qt counts a hidden action as disabled
        {{}, false, true, true},
    };
    for (const auto& c : cases) {
        Menu menu(QString(), QIcon(), {}, {item(QStringLiteral("X"), c.attributes)});
        std::unique_ptr<QMenu> converted(uiMenu(menu));
        // value(0) gives null for an empty menu, so a lost item fails the assertion below instead
        // of reading out of range.
        const QAction* action = converted->actions().value(0);
        ASSERT_NE(action, nullptr);
        // A property that was never set reads as false, so this holds for ordinary items whether
        // or not the conversion writes it.
        EXPECT_EQ(action->property(destructiveActionProperty).toBool(), c.destructive);
        EXPECT_EQ(action->isEnabled(), c.enabled);
        EXPECT_EQ(action->isVisible(), c.visible);
        EXPECT_FALSE(action->isCheckable());
    }

    // Selection makes the action checkable as well as checked, while the unselected items above
    // stay uncheckable. The subtitle has no place of its own in a QAction, so it is expected as
    // both tool tip and status tip.
    auto selected = std::make_shared<MenuItem>(QStringLiteral("Shuffle"), QStringLiteral("On"), QIcon(), true);
    std::unique_ptr<QMenu> converted(uiMenu(Menu(QString(), QIcon(), {}, {selected})));
    const QAction* action = converted->actions()[0];
    EXPECT_TRUE(action->isCheckable());
    EXPECT_TRUE(action->isChecked());
    EXPECT_EQ(action->toolTip(), "On");
    EXPECT_EQ(action->statusTip(), "On");
}

TEST(MenuConversion, InlineSubmenusAreFlattenedBetweenSeparatorsOtherAttributesAreNotApplied)
{
    const auto group = Menu::make(QString(), {item(QStringLiteral("X")), item(QStringLiteral("Y"))}, QIcon(),
                                  {Attribute::displayInline});
    const auto titled = Menu::make(QStringLiteral("Sort"), {item(QStringLiteral("Z"))}, QIcon(), {Attribute::displayInline});
    const auto destructive = Menu::make(QStringLiteral("Danger"), {item(QStringLiteral("W"))}, QIcon(),
                                        {Attribute::destructive});
    const Menu menu(QString(), QIcon(), {}, {item(QStringLiteral("A")), group, titled, destructive, item(QStringLiteral("B"))});
    std::unique_ptr<QMenu> converted(uiMenu(menu));
    // The untitled group becomes "|", X, Y, "|" and the titled one "|Sort", Z, "|", so two
    // separators stand side by side where the groups meet. Danger is not inline and stays a single
    // entry with its own submenu.
    EXPECT_EQ(titles(*converted), (QStringList{"A", "|", "X", "Y", "|", "|Sort", "Z", "|", "Danger", "B"}));
    // Counting separators, Danger is the ninth entry: A is 0, the first group takes 1 to 4, Sort
    // takes 5 to 7.
    const QAction* danger = converted->actions()[8];
    ASSERT_NE(danger->menu(), nullptr);
    EXPECT_TRUE(danger->isEnabled());
    // The attribute marks items only; on a submenu it leaves no property on the action.
    EXPECT_FALSE(danger->property(destructiveActionProperty).toBool());
}

TEST(MenuConversion, ChoosingRunsTheItemsActionWhichTheActionKeepsAlive)
{
    QStringList chosen;
    std::unique_ptr<QMenu> converted;
    {
        // The source menu and the test's hold on its items end with this block, before anything is
        // triggered. The action must therefore share ownership of its item, or the handler would
        // run on a destroyed one.
        const Menu menu(QString(), QIcon(), {},
                        {item(QStringLiteral("Play"), {}, [&chosen](MenuItem& it) { chosen << it.title; }),
                         item(QStringLiteral("Nothing"))});
        converted.reset(uiMenu(menu));
    }
    converted->actions()[0]->trigger();
    converted->actions()[1]->trigger(); // no action: nothing happens
    EXPECT_EQ(chosen, QStringList{"Play"});
}
