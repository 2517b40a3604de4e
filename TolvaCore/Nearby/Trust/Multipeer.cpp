#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include "TolvaCore/Nearby/Trust/RawNames.h"

namespace Tolva::Multipeer {
namespace {

constexpr RawNames<ShareType, 5> shareTypes{{
    {ShareType::browse, u"browse"},
    {ShareType::download, u"download"},
    {ShareType::trust, u"trust"},
    {ShareType::pair, u"pair"},
    {ShareType::pairRequested, u"pairRequested"},
}};

constexpr RawNames<PairRequestOutcome, 3> outcomes{{
    {PairRequestOutcome::accepted, u"accepted"},
    {PairRequestOutcome::declined, u"declined"},
    {PairRequestOutcome::peerLost, u"peerLost"},
}};

} // namespace

QString rawValue(ShareType type) { return rawName(shareTypes, type); }
std::optional<ShareType> shareTypeFromRaw(const QString& raw) { return fromRawName(shareTypes, raw); }
QString rawValue(PairRequestOutcome outcome) { return rawName(outcomes, outcome); }
std::optional<PairRequestOutcome> pairRequestOutcomeFromRaw(const QString& raw) { return fromRawName(outcomes, raw); }

} // namespace Tolva::Multipeer
