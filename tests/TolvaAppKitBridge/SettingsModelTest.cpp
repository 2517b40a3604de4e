// The plug-in's settings model: which sections, preferences and options a description yields, and how the
// selection survives a new description.
#include "TolvaAppKitBridge/SettingsModel.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace SettingsModelTesting {
namespace {

using TolvaBridge::SettingsModel;
using TolvaBridge::SettingsPreference;

// A complete section, from which the tests remove or replace one entry at a time. The preferences
// entry is present even when its list is empty.
QVariantMap section(const QString& id, QVariantList preferences = {})
{
    return {{"id", id}, {"title", id + " title"}, {"symbolName", "star"}, {"iconColorHex", "#FF0000"}, {"preferences", preferences}};
}

// Holds just an identifier, a type and a title, so whatever else a row shows is the model's
// default.
QVariantMap preference(const QString& id, const QString& type = "boolean")
{
    return {{"id", id}, {"type", type}, {"title", id}};
}

QStringList ids(const SettingsModel& model)
{
    QStringList shown;
    for (const auto& item : model.sidebarItems())
        shown << item.id;
    return shown;
}

// Each case puts its section between a and b in a fresh model, so a dropped section must leave a,
// b and a kept one a, x, b.
TEST(SettingsModelTest, MalformedSectionsAreLeftOutAndTheRestKeepTheirOrder)
{
    struct Case {
        const char* what;
        QVariantMap section;
        bool kept;
    };
    QVariantMap noColour = section("x");
    noColour.remove("iconColorHex");
    QVariantMap numberColour = section("x");
    // A QVariant holding 7 would convert to a string readily, so this case requires the model to
    // look at the stored type.
    numberColour["iconColorHex"] = 7;
    QVariantMap badPreference = section("x");
    // One element that is not a dictionary costs the whole section, not just that element.
    badPreference["preferences"] = QVariantList{preference("p"), 3};
    QVariantMap noPreferences = section("x");
    noPreferences.remove("preferences");
    const Case cases[] = {
        {"complete", section("x"), true},
        {"empty preferences", section("x", {}), true},
        {"no colour", noColour, false},
        {"a number for colour", numberColour, false},
        {"a preference that is no dictionary", badPreference, false},
        {"no preferences", noPreferences, false},
    };
    for (const Case& test : cases) {
        SettingsModel model;
        model.update({section("a"), test.section, section("b")});
        const QStringList expected = test.kept ? QStringList{"a", "x", "b"} : QStringList{"a", "b"};
        EXPECT_EQ(ids(model), expected) << test.what;
    }
}

// Seven preferences go in and six rows come out, because the untitled one is left out. Unlike an
// element that is no dictionary, it does not take its section with it.
TEST(SettingsModelTest, PreferencesTakeTheirDefaultsAndUnknownTypes)
{
    QVariantMap disabled = preference("disabled");
    disabled["enabled"] = false;
    disabled["key"] = "Some Key";
    // Type names are matched by case, so Boolean becomes the unknown type but keeps its row.
    QVariantMap capitalised = preference("capital", "Boolean");
    QVariantMap emptyOptions = preference("choice", "multipleChoice");
    emptyOptions["options"] = QVariantList{};
    QVariantMap badOptions = preference("bad", "multipleChoice");
    // One bad entry discards all the options, the valid One included, and leaves them unset. The
    // empty list above stays set and empty, so the two can be told apart.
    badOptions["options"] = QVariantList{QVariantMap{{"id", "1"}, {"label", "One"}}, 5};
    QVariantMap nested = preference("group", "group");
    // The child without a type or title is dropped and inner remains.
    nested["children"] = QVariantList{preference("inner"), QVariantMap{{"id", "no type"}}};
    QVariantMap untitled = preference("untitled");
    untitled.remove("title");

    SettingsModel model;
    model.update({section("s", {preference("plain"), disabled, capitalised, emptyOptions, badOptions, nested, untitled})});
    const auto& rows = model.sidebarItems().at(0).preferences;
    // An ASSERT, since the indexing below would run past the end with fewer rows.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_TRUE(rows[0].key.isEmpty());
    EXPECT_TRUE(rows[0].isEnabled);
    EXPECT_FALSE(rows[0].options.has_value());
    EXPECT_EQ(rows[1].key, "Some Key");
    EXPECT_FALSE(rows[1].isEnabled);
    EXPECT_EQ(rows[2].type, SettingsPreference::Type::unknown);
    ASSERT_TRUE(rows[3].options.has_value());
    EXPECT_TRUE(rows[3].options->empty());
    EXPECT_FALSE(rows[4].options.has_value());
    ASSERT_TRUE(rows[5].children.has_value());
    ASSERT_EQ(rows[5].children->size(), 1u);
    EXPECT_EQ(rows[5].children->front().id, "inner");
}

// With no sections nothing is selected, and the first sections to arrive select their first. After
// b is chosen it stays selected although it moves from second to first place. Once b is gone the
// selection falls to c, the first of the new list.
TEST(SettingsModelTest, TheSelectionStaysWhileItsSectionDoes)
{
    SettingsModel model;
    model.update({});
    EXPECT_FALSE(model.selectedItemId());
    model.update({section("a"), section("b")});
    EXPECT_EQ(model.selectedItemId(), "a");
    model.select("b");
    model.update({section("b"), section("c")});
    EXPECT_EQ(model.selectedItemId(), "b");
    model.update({section("c"), section("d")});
    EXPECT_EQ(model.selectedItemId(), "c");
}

} // namespace
} // namespace SettingsModelTesting
