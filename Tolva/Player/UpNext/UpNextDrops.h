#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace Tolva {

class Library;

// Songs dropped on the up next list from the library's lists (their identifiers, one a line) or from
// anywhere as local files. Reading a drop is cheap and bounded; finding its songs reads the library, so
// it happens off the GUI thread.
namespace UpNextDrops {

inline constexpr std::size_t maximumSongs = 200000;
inline constexpr qsizetype maximumBytes = 16 * 1024 * 1024;

struct Dropped {
    std::vector<QString> identifiers; // preferred when a drop carries both
    std::vector<QUrl> files;          // local files only
};

// What a drop carries; none when it carries no songs, more than the maximum, or a list too large to read.
std::optional<Dropped> read(const QMimeData* data);
bool carriesSongs(const QMimeData* data);

// Finds the dropped songs and hands them, in the dropped order and without the unknown, to the
// completion on the GUI thread.
using Resolver = std::function<void(Dropped dropped, std::function<void(SongList)> done)>;
Resolver libraryResolver(std::weak_ptr<Library> library);

} // namespace UpNextDrops
} // namespace Tolva
