/*
 * Hashes each path twice with different seeds, appends the pair on insert, and sorts the pairs on
 * seal so that lookups can use binary search.
 */
#include "TolvaCore/Maintenance/PathDigestSet.h"

#include <QtGlobal>

#include <QHash>

#include <algorithm>

namespace Tolva {

namespace {

// Fixed seeds: the digests are only compared within one process.
constexpr std::size_t highSeed = 0x9e3779b97f4a7c15ULL;
constexpr std::size_t lowSeed = 0xc2b2ae3d27d4eb4fULL;

} // namespace

PathDigestSet::Digest PathDigestSet::digestOf(QStringView path)
{
    return {qHash(path, highSeed), qHash(path, lowSeed)};
}

void PathDigestSet::insert(QStringView path)
{
    digests_.push_back(digestOf(path));
    sealed_ = false;
}

void PathDigestSet::seal()
{
    std::sort(digests_.begin(), digests_.end());
    // Removes adjacent duplicates only, so it must follow the sort; until then size() counts
    // repeated paths.
    digests_.erase(std::unique(digests_.begin(), digests_.end()), digests_.end());
    digests_.shrink_to_fit();
    sealed_ = true;
}

bool PathDigestSet::contains(QStringView path) const
{
    // An insert after sealing needs another seal().
    Q_ASSERT(sealed_ || digests_.empty());
    return std::binary_search(digests_.begin(), digests_.end(), digestOf(path));
}

} // namespace Tolva
