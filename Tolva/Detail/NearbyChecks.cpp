/*
 * Marks the songs of another device's list that the local library also holds, by testing a key
 * made from each song against a set of the library's keys. The set is fetched once per call, so a
 * long list costs one hash lookup per row.
 */
#include "Tolva/Detail/NearbyChecks.h"

#include "Tolva/Common/RemoteSongRows.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaKernel/Sync/SongFuzzyIdentity.h"
#include "TolvaModel/Entities/Song.h"

#include <vector>

namespace Tolva::NearbyChecks {

QSet<QString> libraryFingerprints(const std::weak_ptr<Library>& library)
{
    const auto living = library.lock();
    if (!living)
        return {};
    return living->lookups().songFingerprints([](const std::optional<QString>& title, const std::optional<QString>& albumTitle,
                                                 const std::optional<QString>& albumArtistName,
                                                 const std::optional<QString>& artistName) {
        // The album artist stands in for the artist when there is one, and both zeros are the same
        // for every song.
        return SongFuzzyIdentity(title, albumArtistName ? albumArtistName : artistName, albumTitle, 0, 0).fuzzyKey();
    });
}

DetailSongRows checked(const DetailSongRows& rows, const std::function<QSet<QString>()>& fingerprints,
                       const std::weak_ptr<Library>& library)
{
    if (!rows)
        return rows;
    const QSet<QString> local = fingerprints ? fingerprints() : libraryFingerprints(library);
    // The marks go on a copy, so other holders of the incoming rows see no change. A row without a
    // song ends up unchecked.
    auto marked = std::make_shared<std::vector<DetailSongRow>>(*rows);
    for (DetailSongRow& row : *marked)
        row.isChecked = row.song && local.contains(RemoteSongRows::fingerprint(*row.song));
    return marked;
}

} // namespace Tolva::NearbyChecks
