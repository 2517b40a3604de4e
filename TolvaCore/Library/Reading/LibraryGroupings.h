#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

namespace Tolva {

// The genre, composer and year groupings of a list of songs: one grouped playlist per distinct value
// (trimmed of spaces and tabs, exact text otherwise), holding its songs in list order.
namespace LibraryGroupings {

// Largest first.
PlaylistList genres(const SongList& songs);
PlaylistList composers(const SongList& songs);
// Newest first.
PlaylistList years(const SongList& songs);

// The value trimmed of Unicode space separators and tabs at both ends (not line breaks).
QString trimmedValue(const QString& value);

} // namespace LibraryGroupings
} // namespace Tolva
