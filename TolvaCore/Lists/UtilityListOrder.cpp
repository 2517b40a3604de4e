/*
 * Arranges playlists by a stored sequence of text keys, and turns an arrangement back into such
 * keys. Both directions identify a list through keyOf, so what keys writes is what ordered looks
 * up.
 */
#include "TolvaCore/Lists/UtilityListOrder.h"

#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"

#include <QHash>

#include <algorithm>

namespace Tolva::UtilityListOrder {

QString keyOf(const Playlist& list)
{
    if (const auto* smart = dynamic_cast<const SmartPlaylist*>(&list)) {
        if (smart->description().defaultsKey)
            return smart->description().defaultsKey->rawValue;
    }
    return list.name().value_or(QString());
}

PlaylistList ordered(PlaylistList lists, const std::optional<QVariantList>& order)
{
    if (!order || order->isEmpty())
        return lists;
    QHash<QString, qsizetype> rank;
    for (qsizetype i = 0; i < order->size(); ++i) {
        if (order->at(i).typeId() != QMetaType::QString)
            return lists;
        if (!rank.contains(order->at(i).toString())) // the first mention ranks
            rank.insert(order->at(i).toString(), i);
    }
    // One past the last rank, so lists the order does not name sort behind the named ones. With
    // the order B, A and the lists A, C, B the ranks are 1, 2, 0 and the result is B, A, C.
    const qsizetype unnamed = order->size();
    std::vector<qsizetype> ranks;
    ranks.reserve(lists.size());
    for (const PlaylistPtr& list : lists)
        ranks.push_back(list ? rank.value(keyOf(*list), unnamed) : unnamed);
    std::vector<std::size_t> positions(lists.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = i;
    // Must be stable: unnamed lists all share one rank and keep their given order.
    std::stable_sort(positions.begin(), positions.end(),
                     [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
    PlaylistList result;
    result.reserve(lists.size());
    for (std::size_t position : positions)
        result.push_back(std::move(lists[position]));
    return result;
}

PlaylistList ordered(PlaylistList lists)
{
    return ordered(std::move(lists), VeskKitCore::Defaults::arrayFor(DefaultsKey::utilityPlaylistOrder()));
}

QVariantList keys(const PlaylistList& lists)
{
    QVariantList result;
    // A null list still adds an empty text, so positions match those of the lists.
    for (const PlaylistPtr& list : lists)
        result << (list ? keyOf(*list) : QString());
    return result;
}

} // namespace Tolva::UtilityListOrder
