#include "Tolva/Browse/TransferRows.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Tolva;

TEST(TransferRowsTest, EachFileGivesOneRowOfItsProgressAsReported)
{
    EXPECT_TRUE(TransferRows::makeItems({}).empty());

    QHash<QString, Multipeer::FileProgress> progress;
    progress.insert(QStringLiteral("half.flac"), {50, 100, false});
    progress.insert(QStringLiteral("done.mp3"), {100, 100, false});
    progress.insert(QStringLiteral("waiting.m4a"), Multipeer::FileProgress::makeStub());
    progress.insert(QStringLiteral("odd.ogg"), {-5, 0, false});
    progress.insert(QStringLiteral("over.opus"), {30, 20, false});
    std::vector<TransferRows::Item> items = TransferRows::makeItems(progress);
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.filename < b.filename; });
    const std::vector<TransferRows::Item> expected = {
        {QStringLiteral("done.mp3"), 1.0, 100, 100, std::nullopt, false},
        {QStringLiteral("half.flac"), 0.5, 50, 100, std::nullopt, false},
        {QStringLiteral("odd.ogg"), 0.0, -5, 0, std::nullopt, false},
        {QStringLiteral("over.opus"), 1.5, 30, 20, std::nullopt, false},
        {QStringLiteral("waiting.m4a"), 0.01, 1, 100, std::nullopt, true},
    };
    EXPECT_EQ(items, expected);
}

} // namespace
