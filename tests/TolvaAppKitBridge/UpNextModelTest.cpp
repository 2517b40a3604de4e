// The plug-in's up-next model: the payload's forms, the rows it yields, and positions that are never
// passed on.
#include "TolvaAppKitBridge/UpNextModel.h"

#include <gtest/gtest.h>

namespace UpNextModelTesting {
namespace {

using TolvaBridge::UpNextModel;

// Feeds the up-next model payloads of nested variants and checks the flat rows it makes of them,
// then what it passes on to the program. Each section with songs becomes a header row followed by
// its song rows. A song whose position cannot be used still gets a row, but carries the marker
// notFound, which play() and remove() must hold back.
QVariantMap song(const QVariant& queueIndex)
{
    return {{"title", "Song"}, {"subtitle", "Artist"}, {"identifier", "id"}, {"queueIndex", queueIndex}};
}

QVariantMap section(const QString& title, const QVariant& songs)
{
    return {{"title", title}, {"songs", songs}};
}

TEST(UpNextModelTest, SectionsWithoutSongsHaveNoRowsButKeepTheirPlace)
{
    UpNextModel model;
    model.update({section("A", QVariantList{song(0), song(1)}), section("B", QVariantList{}), section("C", QVariantList{song(2)})});
    // Two songs under A and one under C, plus their headers, make five rows. B adds none but still
    // counts, so C's song has section index 2.
    ASSERT_EQ(model.rows().size(), 5u);
    EXPECT_TRUE(model.rows()[0].isHeader());
    EXPECT_EQ(model.rows()[1].sectionIndex, 0);
    EXPECT_TRUE(model.rows()[3].isHeader());
    EXPECT_EQ(model.rows()[3].header->title, "C");
    EXPECT_EQ(model.rows()[4].sectionIndex, 2);
    EXPECT_FALSE(model.isEmpty());

    // A section with no songs entry at all is treated like one with an empty list.
    model.update({section("A", QVariantList{}), QVariantMap{{"title", "B"}}});
    EXPECT_TRUE(model.isEmpty());
    EXPECT_TRUE(model.rows().empty());
    EXPECT_EQ(model.sections().size(), 2u);
}

TEST(UpNextModelTest, EachPayloadFormGivesItsSongs)
{
    struct Case {
        const char* what;
        QVariant songs;
        std::vector<qint64> positions;
    };
    const qint64 none = UpNextModel::notFound;
    // Positions are kept in 64 bits, and 7.0 counts as whole while 7.5 is not rounded. One element
    // that is no dictionary discards the whole song list, including the valid song before it.
    const Case cases[] = {
        {"a whole number", QVariantList{song(5)}, {5}},
        {"a 64-bit number", QVariantList{song(qint64(1) << 40)}, {qint64(1) << 40}},
        {"a floating whole number", QVariantList{song(7.0)}, {7}},
        {"a fraction", QVariantList{song(7.5)}, {none}},
        {"digits as text", QVariantList{song("5")}, {none}},
        {"no position", QVariantList{QVariantMap{{"title", "t"}}}, {none}},
        {"a song that is no dictionary", QVariantList{song(1), 3}, {}},
        {"songs that are no list", QVariant("songs"), {}},
    };
    for (const Case& test : cases) {
        UpNextModel model;
        model.update({section("S", test.songs)});
        std::vector<qint64> positions;
        for (const auto& row : model.rows())
            if (row.song)
                positions.push_back(row.song->queueIndex);
        EXPECT_EQ(positions, test.positions) << test.what;
    }
}

TEST(UpNextModelTest, RemovalIsOneBatchLargestFirstAndMarkersNeverLeave)
{
    UpNextModel model;
    std::vector<QVariantList> batches;
    std::vector<qint64> played;
    model.removeManyHandler = Tolva::BridgeIndicesHandler{[&](const QVariantList& positions) { batches.push_back(positions); }};
    model.playHandler = Tolva::BridgeIndexHandler{[&](qint64 position) { played.push_back(position); }};
    // The marker and the second 9 are dropped and the rest sorted downwards, giving 9, 4, 2. If
    // only markers remain, the handler is not called at all.
    model.remove({2, UpNextModel::notFound, 9, 4, 9});
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0], (QVariantList{qint64(9), qint64(4), qint64(2)}));
    model.remove({UpNextModel::notFound});
    EXPECT_EQ(batches.size(), 1u);
    model.play(UpNextModel::notFound);
    model.play(3);
    EXPECT_EQ(played, std::vector<qint64>{3});

    // A program that takes one position at a time gets them largest first.
    UpNextModel single;
    std::vector<qint64> removed;
    // Only this handler is set, so remove() calls it once per position. Going downwards matters:
    // taking out 3 leaves 1 and 2 where they were, whereas taking out 1 first would shift the
    // others.
    single.removeHandler = Tolva::BridgeIndexHandler{[&](qint64 position) { removed.push_back(position); }};
    single.remove({1, 3, 2});
    EXPECT_EQ(removed, (std::vector<qint64>{3, 2, 1}));
}

} // namespace
} // namespace UpNextModelTesting
