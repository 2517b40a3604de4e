#pragma once

#include "TolvaCore/Foundation/Archives/ArchivableAlbum.h"
#include "TolvaCore/Foundation/Archives/ArchivableArtist.h"
#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Playlists/ArchivablePlaylist.h"
#include "TolvaCore/References/SongRef.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace Tolva {

// The class names under which older builds archived entities ("Tolva__.ArchivableSong",
// "Tolva.Genre", ...), and the current class each stands for. The reader of the legacy library asks
// this table which class an archived object is; names that are not registered are not read at all.
namespace ArchiveClassMappings {

struct Mapping {
    QString archivedName; // after the prefix
    QString currentClass;
};

// The nine entity names, in registration order; composer and genre groupings read as plain
// archived playlists.
const std::vector<Mapping>& entityMappings();
// "Tolva__." then "Tolva.".
const QStringList& prefixes();

// Registers a name for a current class, replacing an earlier registration of the name. Callable from
// any thread (the legacy importer adds its container classes this way).
void setClass(const QString& currentClass, const QString& archivedName);
// None for a name that was never registered.
std::optional<QString> currentClass(const QString& archivedName);
// Every registered name, in the order of first registration.
QStringList registeredNames();

using ArchivedObject =
    std::variant<ArchivableArtistPtr, ArchivableAlbumPtr, ArchivableSongPtr, ArchivablePlaylistPtr, SongRefPtr>;
// Reads the stored form of an object archived under the name as its current class. None for an
// unregistered name, a class this table cannot read, or a form that does not decode.
std::optional<ArchivedObject> decode(const QString& archivedName, const QJsonObject& form);

// Tests: forgets every registration.
void resetForTesting();

} // namespace ArchiveClassMappings

namespace TolvaCore {
// The first launch step: installs the music-folder provider (unconditionally), then registers the
// entity names under both prefixes, "Tolva__." first.
void registerArchiveClassMappings();
} // namespace TolvaCore

} // namespace Tolva
