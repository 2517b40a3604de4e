/*
 * Folds each phase's reported fraction into one weighted total and hands it to a callback. Weights
 * are scaled to add up to 1 at construction. `update` and `skip` both compute the total under the
 * lock, copy the callback and call it after unlocking, so the callback may call back into this
 * object.
 */
#include "TolvaCore/Maintenance/ImportProgressAggregator.h"

#include <cassert>
#include <cmath>

namespace Tolva {

std::map<LibraryUpdatePhase, double> ImportProgressAggregator::defaultWeights()
{
    return {{Phase::scanFiles, 0.05}, {Phase::extractMetadata, 0.55}, {Phase::systemLibraryGather, 0.05},
            {Phase::matchAndMerge, 0.0}, {Phase::convergence, 0.35}};
}

ImportProgressAggregator::ImportProgressAggregator(std::map<Phase, double> weights)
{
    double sum = 0;
    for (const auto& [phase, weight] : weights) {
        assert(weight >= 0);
        sum += weight;
    }
    assert(sum > 0);
    for (auto& [phase, weight] : weights)
        weight /= sum;
    weights_ = weights;
    initialWeights_ = std::move(weights);
}

void ImportProgressAggregator::setOnProgress(Callback callback)
{
    std::lock_guard lock(mutex_);
    onProgress_ = std::move(callback);
}

double ImportProgressAggregator::overallLocked() const
{
    double total = 0;
    for (const auto& [phase, weight] : weights_) {
        const auto found = progress_.find(phase);
        total += weight * (found == progress_.end() ? 0.0 : found->second);
    }
    // Rounding in the scaled weights could push the sum just past 1.
    return std::min(total, 1.0);
}

void ImportProgressAggregator::update(Phase phase, double fraction)
{
    // A phase with no items may divide 0 by 0; it counts as finished. `clamp` would let NaN
    // through.
    if (std::isnan(fraction))
        fraction = 1.0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    Callback callback;
    double overall = 0;
    {
        std::lock_guard lock(mutex_);
        const auto found = progress_.find(phase);
        // A phase only moves forward: a repeated or lower fraction is dropped without a callback.
        if (found != progress_.end() ? fraction <= found->second : fraction <= 0.0)
            return;
        progress_[phase] = fraction;
        overall = overallLocked();
        callback = onProgress_;
    }
    if (callback)
        callback(overall);
}

void ImportProgressAggregator::skip(Phase phase)
{
    Callback callback;
    double overall = 0;
    {
        std::lock_guard lock(mutex_);
        const auto found = weights_.find(phase);
        if (found == weights_.end() || found->second == 0)
            return;
        const double weight = found->second;
        found->second = 0;
        // Skipping 0.55 divides the rest by 0.45, so 0.35 becomes about 0.78 and the sum stays 1.
        // The guard avoids dividing by zero when one phase holds all the weight.
        if (1.0 - weight > 0)
            for (auto& [other, otherWeight] : weights_)
                if (other != phase)
                    otherWeight /= (1.0 - weight);
        progress_[phase] = 1.0;
        overall = overallLocked();
        callback = onProgress_;
    }
    if (callback)
        callback(overall);
}

void ImportProgressAggregator::reset()
{
    std::lock_guard lock(mutex_);
    progress_.clear();
    weights_ = initialWeights_;
}

std::map<LibraryUpdatePhase, double> ImportProgressAggregator::weights() const
{
    std::lock_guard lock(mutex_);
    return weights_;
}

} // namespace Tolva
