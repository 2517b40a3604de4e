// Import progress weighs its phases and never goes back; a skipped phase spreads its weight until reset.
#include "TolvaCore/Maintenance/ImportProgressAggregator.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tolva;
using Phase = LibraryUpdatePhase;

namespace {

// The callback captures this, so a Recorder has to stay where it was built; a copy or move would
// leave it writing to the old object.
struct Recorder {
    ImportProgressAggregator aggregator;
    std::vector<double> reports;
    Recorder()
    {
        aggregator.setOnProgress([this](double value) { reports.push_back(value); });
    }
};

} // namespace

TEST(ImportProgressAggregatorTest, WeightsPhasesAndNeverGoesBack)
{
    Recorder recorder;
    recorder.aggregator.update(Phase::scanFiles, 1.0);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_NEAR(recorder.reports.back(), 0.05, 1e-12);

    recorder.aggregator.update(Phase::extractMetadata, 0.5);
    // 0.4 is below the 0.5 already reported for this phase, so nothing is sent and the count stays
    // at two.
    recorder.aggregator.update(Phase::extractMetadata, 0.4);
    EXPECT_EQ(recorder.reports.size(), 2u);
    // 1.7 counts as 1, so the total is 0.05 + 0.55 × 0.5 + 0.35 = 0.675.
    recorder.aggregator.update(Phase::convergence, 1.7);
    EXPECT_NEAR(recorder.reports.back(), 0.05 + 0.275 + 0.35, 1e-12);
    recorder.aggregator.update(Phase::matchAndMerge, -0.2);
    EXPECT_EQ(recorder.reports.size(), 3u);
}

TEST(ImportProgressAggregatorTest, SkipSpreadsTheWeightUntilReset)
{
    Recorder recorder;
    recorder.aggregator.update(Phase::scanFiles, 1.0);
    // Dropping a weight of 0.05 leaves 0.95 to share, so the finished scan grows from 0.05 to
    // about 0.0526, and the skip itself reports that.
    recorder.aggregator.skip(Phase::systemLibraryGather);
    EXPECT_NEAR(recorder.reports.back(), 0.05 / 0.95, 1e-9);
    const auto weights = recorder.aggregator.weights();
    EXPECT_NEAR(weights.at(Phase::extractMetadata), 0.55 / 0.95, 1e-9);
    EXPECT_NEAR(weights.at(Phase::convergence), 0.35 / 0.95, 1e-9);
    EXPECT_EQ(weights.at(Phase::systemLibraryGather), 0.0);

    const std::size_t before = recorder.reports.size();
    // Neither a second skip nor an update to a phase already skipped moves the total, so no report
    // follows.
    recorder.aggregator.skip(Phase::matchAndMerge);
    recorder.aggregator.update(Phase::systemLibraryGather, 1.0);
    EXPECT_EQ(recorder.reports.size(), before);

    for (Phase phase : {Phase::extractMetadata, Phase::convergence, Phase::matchAndMerge})
        recorder.aggregator.update(phase, 1.0);
    // Rescaled weights may not sum exactly in floating point, so the upper bound is checked
    // without tolerance.
    EXPECT_LE(recorder.reports.back(), 1.0);
    EXPECT_NEAR(recorder.reports.back(), 1.0, 1e-12);

    recorder.aggregator.reset();
    EXPECT_NEAR(recorder.aggregator.weights().at(Phase::systemLibraryGather), 0.05, 1e-12);
}
