#pragma once

#include "TolvaKernel/Sync/SyncPlanner.h"

namespace Tolva::Sync {

// The plan of one run of a subscription. Songs of the two devices are matched only by their fuzzy
// identity, through buckets of the local songs built once per run: identifiers are names each device
// chose for itself, and two libraries may well use one for different songs. A song lacking a title, an
// artist or a duration matches only a local song of the same equivalence hash. Pure; any thread.
Tolva::SyncPlan planSubscription(const SyncPlanInput& input);

// The matching alone.
ManifestMatch matchByIdentity(const QList<SongManifestEntry>& local, const QList<SongManifestEntry>& remote);

} // namespace Tolva::Sync
