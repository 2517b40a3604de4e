#pragma once

#include "Tolva/Detail/DetailSongRow.h"

#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// What the album page's header shows. The year and the artist's state are always set, so a later
// album that brings them shows them again.
struct AlbumHeaderContent {
    QString title;
    QString artist;
    bool artistEnabled = false;
    std::optional<QString> year; // none: the year is hidden
};


namespace AlbumPageContent {
AlbumHeaderContent header(const Album& album);
// One row per song in the album's order; the number is the track number, else the row's position.
DetailSongRows rows(const Album& album, const SongList& songs);
} // namespace AlbumPageContent

} // namespace Tolva
