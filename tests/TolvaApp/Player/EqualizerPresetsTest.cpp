// Equaliser presets: stored gains read only when all are numbers, old names still found, the curve exact.
#include "Tolva/Player/Equalizer/EqualizerPresets.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Tolva;
namespace EQ = Tolva::EqualizerPresets;

// Checks the equaliser's functions against fixed numbers: reading stored gains, listing and
// finding presets, the menu's subtitle, the response curve and a slider drag. Gains run from -12
// to 12. The preset list is built from the custom gains and then handed to the lookup; the other
// functions take plain values, so the tests share no state and need no order.
TEST(EqualizerPresetsTest, StoredCustomGainsAreReadOnlyWhenEveryOneIsAFiniteNumber)
{
    struct Case {
        const char* what;
        std::optional<QVariantList> stored;
        std::vector<float> values;
    };
    const std::vector<float> flat(8, 0.0f);
    // One bad entry turns the whole list into eight zeros, so a half-read setting is not applied.
    // A good list keeps its own length: five numbers stay five.
    const std::vector<Case> cases{
        {"absent", std::nullopt, flat},
        {"five numbers", QVariantList{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
        {"a string", QVariantList{1, QStringLiteral("loud"), 3}, flat},
        {"not a number", QVariantList{1, std::numeric_limits<double>::quiet_NaN()}, flat},
        {"infinite", QVariantList{std::numeric_limits<double>::infinity()}, flat},
        {"out of range is clamped", QVariantList{40.0, -300.0, 11.5}, {12, -12, 11.5f}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EQ::customValues(c.stored), c.values) << c.what;
}

TEST(EqualizerPresetsTest, TheListStartsWithCustomAndASelectionIsFoundByKeyOrItsOldName)
{
    const auto presets = EQ::all(QVariantList{1, 1, 1, 1, 1, 1, 1, 1});
    ASSERT_EQ(presets.size(), 9u);
    EXPECT_EQ(presets.front().key, QStringLiteral("Custom"));
    EXPECT_EQ(presets[1].key, QStringLiteral("EQ.Flat"));
    EXPECT_EQ(presets.back().key, QStringLiteral("EQ.Vocal"));
    EXPECT_EQ(EQ::presetForStoredSelection(QStringLiteral("EQ.Rock"), presets)->values, presets[7].values);
    // An older build stored the shown name.
    EXPECT_EQ(EQ::presetForStoredSelection(QStringLiteral("Bass Boost"), presets)->key, QStringLiteral("EQ.BassBoost"));
    EXPECT_FALSE(EQ::presetForStoredSelection(QStringLiteral("Polka"), presets).has_value());
}

TEST(EqualizerPresetsTest, TheMenuSubtitleFollowsTheSwitchThenTheSelection)
{
    struct Case {
        std::optional<bool> enabled;
        std::optional<QString> selection;
        QString subtitle;
    };
    // A switch turned off wins over a stored preset; with the switch unset, a stored preset alone
    // counts as on.
    for (const Case& c : {Case{false, QStringLiteral("EQ.Rock"), QStringLiteral("Off")}, Case{true, std::nullopt, QStringLiteral("On")},
                          Case{std::nullopt, QStringLiteral("EQ.Rock"), QStringLiteral("Rock")}, Case{std::nullopt, std::nullopt, QStringLiteral("Off")},
                          Case{true, QStringLiteral("Vocal"), QStringLiteral("Vocal")}})
        EXPECT_EQ(EQ::menuSubtitle(c.enabled, c.selection), c.subtitle);
}

TEST(EqualizerPresetsTest, TheCurvePassesThroughEveryGainFromTopToBottom)
{
    EXPECT_TRUE(EQ::responseCurve({}, QSizeF(280, 196)).isEmpty());
    EXPECT_TRUE(EQ::responseCurve({3}, QSizeF(280, 196)).isEmpty());
    // Four gains over a width of 300 lie 100 apart, and a range of 24 over a height of 240 gives y
    // = (12 - gain) * 10, so 13 lands at -10.
    const QPainterPath path = EQ::responseCurve({12, 0, -12, 13}, QSizeF(300, 240));
    // One element for the start and three for each cubic piece, so the gains sit at 0, 3, 6 and 9.
    ASSERT_EQ(path.elementCount(), 1 + 3 * 3);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 0));
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(100, 120));
    EXPECT_EQ(QPointF(path.elementAt(6)), QPointF(200, 240));
    EXPECT_LT(path.elementAt(9).y, 0); // above the top, not clamped
    // Control points sit level with their own end points, half-way between.
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(50, 0));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(50, 120));
}

TEST(EqualizerPresetsTest, AVerticalDragMovesByTheTravelSnappedToTheStep)
{
    struct Case {
        float start;
        double travelUp;
        float expected;
    };
    // The range of 24 takes a travel of 200: 50 up adds 6, and 1.3 adds 0.156, which snaps to 0.2.
    for (const Case& c : {Case{0, 0, 0}, Case{0, 50, 6}, Case{0, 1.3, 0.2f}, Case{10, 100, 12}, Case{-11, -200, -12}, Case{0, -0.2, 0}})
        EXPECT_NEAR(EQ::draggedValue(c.start, c.travelUp, 200, -12, 12, 0.1f), c.expected, 1e-4) << c.travelUp;
    EXPECT_EQ(EQ::draggedValue(std::numeric_limits<float>::quiet_NaN(), 10, 200, -12, 12, 0.1f), 0.0f);
    // With no travel to divide by, the start value comes back unchanged.
    EXPECT_EQ(EQ::draggedValue(3, 10, 0, -12, 12, 0.1f), 3.0f);
}
