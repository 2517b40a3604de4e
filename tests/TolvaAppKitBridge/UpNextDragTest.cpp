// Dragging rows in the up-next panel: which drops are taken and what they ask the program to move.
#include "TolvaAppKitBridge/UpNextDrag.h"

#include <gtest/gtest.h>

namespace UpNextDragTesting {
namespace {

using namespace TolvaBridge;

// Checks how table rows in the up-next panel turn into queue positions and which drops are taken.
// Table rows count the section headers while queue positions come from the songs themselves, so
// the two must not be mixed: in twoSections() row 5 is the song at position 6. moveFor() only
// works out a move, and perform() also hands it to one of the model's handlers.
QVariantMap song(qint64 queueIndex)
{
    return {{"title", QString::number(queueIndex)}, {"queueIndex", queueIndex}};
}

QVariantMap section(const QString& title, QVariantList songs)
{
    return {{"title", title}, {"songs", songs}};
}

// Rows: 0 header A, 1 song 3, 2 song 4, 3 header B, 4 song 5, 5 song 6.
void twoSections(UpNextModel& model)
{
    model.update({section("A", {song(3), song(4)}), section("B", {song(5), song(6)})});
}

TEST(UpNextDragTest, DropsMapToQueuePositions)
{
    struct Case {
        const char* what;
        std::vector<qint64> dragged;
        qint64 row;
        std::optional<UpNextDrag::Move> expected;
    };
    // The drop row names the gap above it. Row 2 holds position 4, so a drop there goes to 4, and
    // header row 0 gives the position of the song below it, 3. Row 6 lies past the end and gives
    // the last position plus one, 7.
    const Case cases[] = {
        {"above a song", {5}, 2, UpNextDrag::Move{{6}, 4}},
        {"below a header", {5}, 0, UpNextDrag::Move{{6}, 3}},
        {"past the last row", {1}, 6, UpNextDrag::Move{{3}, 7}},
        {"several in table order", {1, 4}, 2, UpNextDrag::Move{{3, 5}, 4}},
        {"a header dragged along is skipped", {0, 2}, 5, UpNextDrag::Move{{4}, 6}},
        {"only headers", {0, 3}, 2, std::nullopt},
        {"a row that no longer exists", {40}, 2, std::nullopt},
        {"a negative row", {1}, -1, std::nullopt},
    };
    UpNextModel model;
    twoSections(model);
    for (const Case& test : cases) {
        const auto move = UpNextDrag::moveFor(model, test.dragged, test.row);
        // Must stop the test on a mismatch, because the lines below read the expected move without
        // checking it.
        ASSERT_EQ(move.has_value(), test.expected.has_value()) << test.what;
        if (move) {
            EXPECT_EQ(move->sources, test.expected->sources) << test.what;
            EXPECT_EQ(move->destination, test.expected->destination) << test.what;
        }
    }
}

TEST(UpNextDragTest, ADropPastASongWithoutAPositionIsRefused)
{
    UpNextModel model;
    model.update({section("A", {song(3), QVariantMap{{"title", "no position"}}})});
    // The drop past the end would need the last song's position plus one, and that song has none.
    // In the next check the dragged song is the one without a position.
    EXPECT_FALSE(UpNextDrag::moveFor(model, {1}, 3));
    EXPECT_FALSE(UpNextDrag::moveFor(model, {2}, 1));
    bool called = false;
    model.moveHandler = Tolva::BridgeMoveHandler{[&](qint64, qint64) { called = true; }};
    EXPECT_FALSE(UpNextDrag::perform(model, {1}, 3));
    EXPECT_FALSE(called);
}

TEST(UpNextDragTest, OneSongMovesAloneAndSeveralMoveTogether)
{
    UpNextModel model;
    twoSections(model);
    std::vector<std::pair<qint64, qint64>> single;
    std::vector<std::pair<QVariantList, qint64>> many;
    model.moveHandler = Tolva::BridgeMoveHandler{[&](qint64 from, qint64 to) { single.emplace_back(from, to); }};
    model.moveMultipleHandler = Tolva::BridgeMoveManyHandler{[&](const QVariantList& from, qint64 to) { many.emplace_back(from, to); }};
    // One source goes to moveHandler as a plain number. Two or more go to moveMultipleHandler as a
    // list in a single call, so the program sees one move.
    EXPECT_TRUE(UpNextDrag::perform(model, {5}, 2));
    EXPECT_TRUE(UpNextDrag::perform(model, {1, 2}, 6));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], std::make_pair(qint64(6), qint64(4)));
    ASSERT_EQ(many.size(), 1u);
    EXPECT_EQ(many[0].first, (QVariantList{qint64(3), qint64(4)}));
    EXPECT_EQ(many[0].second, 7);
}

TEST(UpNextDragTest, TheLastOfThreeSectionsTakesNoDropsButBelowItsHeader)
{
    UpNextModel model;
    // Rows: 0 A, 1 song 1, 2 B, 3 song 2, 4 C, 5 song 3.
    model.update({section("A", {song(1)}), section("B", {song(2)}), section("C", {song(3)})});
    // With three sections the rows from C's song to the end refuse a drop, but C's header, row 4,
    // still takes one. With two sections even the end, row 6, is open.
    EXPECT_TRUE(UpNextDrag::acceptsDropAbove(model, 1));
    EXPECT_TRUE(UpNextDrag::acceptsDropAbove(model, 4));
    EXPECT_FALSE(UpNextDrag::acceptsDropAbove(model, 5));
    EXPECT_FALSE(UpNextDrag::acceptsDropAbove(model, 6));
    UpNextModel two;
    twoSections(two);
    EXPECT_TRUE(UpNextDrag::acceptsDropAbove(two, 6));
}

TEST(UpNextDragTest, RowTextIsDecimalWithinSixtyFourBits)
{
    EXPECT_EQ(UpNextDrag::parseRow("12"), 12);
    EXPECT_EQ(UpNextDrag::parseRow("+3"), 3);
    // A negative number is read as such here, and moveFor() is what turns a negative row away.
    EXPECT_EQ(UpNextDrag::parseRow("-3"), -3);
    EXPECT_FALSE(UpNextDrag::parseRow(""));
    EXPECT_FALSE(UpNextDrag::parseRow("1x"));
    EXPECT_FALSE(UpNextDrag::parseRow("+"));
    // Twenty digits exceed the 64-bit range, so the text gives no row instead of a clamped one.
    EXPECT_FALSE(UpNextDrag::parseRow("99999999999999999999"));
    UpNextModel model;
    twoSections(model);
    EXPECT_FALSE(UpNextDrag::rowData(model, 0));
    // The drag carries the table row, 4, and not the queue position of that song, which is 5. A
    // header yields no data and so cannot be dragged.
    EXPECT_EQ(UpNextDrag::rowData(model, 4), QByteArray("4"));
}

} // namespace
} // namespace UpNextDragTesting
