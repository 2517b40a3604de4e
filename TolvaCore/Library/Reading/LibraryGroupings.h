#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <memory>

namespace Tolva {

class LibraryAccess;

// The genre, composer and year groupings of a list of songs: one grouped playlist per distinct value
// (trimmed of spaces and tabs, exact text otherwise), holding its songs in list order.
namespace LibraryGroupings {

// Each for `library`. Largest first.
PlaylistList genres(const SongList& songs, const std::shared_ptr<LibraryAccess>& library);
PlaylistList composers(const SongList& songs, const std::shared_ptr<LibraryAccess>& library);
// Newest first.
PlaylistList years(const SongList& songs, const std::shared_ptr<LibraryAccess>& library);

// The value trimmed of Unicode space separators and tabs at both ends (not line breaks).
QString trimmedValue(const QString& value);

} // namespace LibraryGroupings
} // namespace Tolva
