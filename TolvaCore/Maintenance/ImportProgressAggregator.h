#pragma once

#include "TolvaCore/Library/Neighbours/LibraryUpdateHelping.h"

#include <functional>
#include <map>
#include <mutex>

namespace Tolva {

// One overall fraction from the weighted phases of an update pass. A skipped phase's weight is spread
// over the others. State lives under `mutex_`; the callback runs on the reporter's thread, outside it.
class ImportProgressAggregator {
public:
    using Phase = LibraryUpdatePhase;
    using Callback = std::function<void(double)>;

    // The update helper's weights: 0.05, 0.55, 0.05, 0, 0.35.
    static std::map<Phase, double> defaultWeights();

    // Every weight 0 or more, their sum more than 0 (fixed in the code, never input).
    explicit ImportProgressAggregator(std::map<Phase, double> weights = defaultWeights());

    void setOnProgress(Callback callback);
    void update(Phase phase, double fraction);
    void skip(Phase phase);
    void reset();
    std::map<Phase, double> weights() const;

private:
    double overallLocked() const;

    mutable std::mutex mutex_;
    Callback onProgress_;
    std::map<Phase, double> weights_;
    std::map<Phase, double> initialWeights_;
    std::map<Phase, double> progress_;
};

} // namespace Tolva
