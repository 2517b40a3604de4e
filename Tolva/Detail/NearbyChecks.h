#pragma once

#include "Tolva/Detail/DetailSongRow.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace Tolva {

class Library;

// The check marks of a nearby device's songs: a song this library has (by title, artist and album)
// is checked. Read off the GUI thread.
namespace NearbyChecks {

// The keys of this library's songs; none when the library is gone.
QSet<QString> libraryFingerprints(const std::weak_ptr<Library>& library);
// The rows with each song this library has checked: `fingerprints` when given, else the library's.
DetailSongRows checked(const DetailSongRows& rows, const std::function<QSet<QString>()>& fingerprints,
                       const std::weak_ptr<Library>& library);

} // namespace NearbyChecks
} // namespace Tolva
