#pragma once

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace Tolva {

class LibraryDatabase;

// What the old keyed-archive library file holds that is still used.
struct LegacyLibraryArchive {
    std::vector<ArchivableSongPtr> songs;
    std::vector<std::shared_ptr<UserPlaylist>> userPlaylists;
    std::optional<qint64> queueRefCount;
    std::optional<QDateTime> lastFileScan;
    std::optional<QDateTime> lastFileRescan;

    // Throws LegacyKeyedArchive::Error for an archive that is malformed, too large or too deep, that decodes
    // to more than a file of its size holds (LegacyKeyedArchive::Limits::fittedTo), or that
    // names a class outside the allow-list.
    static LegacyLibraryArchive decode(const QByteArray& bytes);
};

// Folds the old keyed-archive library "Tolva Library" into the library database once, stamped with
// "archive_imported_v1". All or nothing: the import is written into a copy of the database that
// replaces the file only when every step and the stamp are in, so a failure or a crash leaves the
// previous database and the archive in place for the next start. An archive that cannot be decoded
// (malformed, or past the decoder's limits) is moved aside once, to its name with ".refused" added, and
// never read again. Runs on the library's database queue before the library opens its database, on
// connections of its own: never on the main thread.
namespace LegacyArchiveImporter {

struct Paths {
    QString archive;
    QString database;
    QString userMetadata;
    QString playlistMetadata;
    QString legacyBackupFolder;
    QString lyricsFolder;

    // Throws when the application-support folder cannot be had.
    static Paths production();
};

void runAtLaunch();
// True when the archive was imported now.
bool bootstrap(const Paths& paths);
void registerClassMappings();
// Writes the archive's content and the stamp into an open database; throws on the first failing step.
void importArchive(const LegacyLibraryArchive& archive, LibraryDatabase& database);
void moveArchiveToLegacyFolder(const QString& archive, const QString& folder);
void refuseArchive(const QString& archive, const QString& reason);
void removeLegacySidecars(const QString& userMetadata, const QString& playlistMetadata, const QString& lyricsFolder);
// "|"-joined normalised title, artist, album and track number (absent when 0).
QString matchKey(const std::optional<QString>& title, const std::optional<QString>& artist,
                 const std::optional<QString>& album, std::optional<qint64> track);
void log(const QString& message);

} // namespace LegacyArchiveImporter
} // namespace Tolva
