#pragma once

#include "TolvaKernel/Sync/SongFuzzyIdentity.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <QHash>

#include <utility>
#include <vector>

namespace Tolva::Sync {

// The local songs a received song may stand for, found by their fuzzy identity (title and artist equal
// once normalised, albums and track numbers equal when both have one, durations within 3 s) through
// buckets built once per run, never by a scan per song. Hidden local songs and songs without a title,
// an artist or a duration are left out, and a received song lacking one of those matches nothing, so a
// sparse song never lends its play data or flags to the wrong one. Read-only once built: any thread.
class LocalSongIndex {
public:
    explicit LocalSongIndex(const SongList& localSongs);

    // The title, the album artist (else the artist), the album, the duration and the track number.
    static SongFuzzyIdentity identityOf(const Song& song);

    // The first local song, in the order given, that matches; none otherwise.
    SongPtr match(const Song& received) const;
    // The matches of the received songs in order, those without one left out.
    SongList matches(const SongList& received) const;

private:
    QHash<QString, std::vector<std::pair<SongFuzzyIdentity, SongPtr>>> buckets_;
};

} // namespace Tolva::Sync
