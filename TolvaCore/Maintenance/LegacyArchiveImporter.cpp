/*
 * Brings an older keyed-archive library into the SQLite database once, at launch. `bootstrap`
 * checks a stamp in the database, decodes the archive into a `LegacyLibraryArchive`, and lets
 * `importArchive` write it into a work copy that then replaces the database by a rename. The stamp
 * is written inside that copy, so it shows up in the real database only together with the imported
 * data. A failure before the rename leaves the database's contents as they were. The archive is
 * moved aside after success, set aside when its content is refused, and otherwise left for another
 * try.
 */
#include "TolvaCore/Maintenance/LegacyArchiveImporter.h"

#include "TolvaCore/Playlists/ArchiveClassMappings.h"
#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Entities/DatabaseSong.h"
#include "TolvaCore/Maintenance/LegacyKeyedArchive.h"
#include "TolvaKernel/Database/SQLiteFiles.h"

#include "TolvaKernel/KernelStorage.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/Sync/StringNormalization.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Console.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QUuid>

namespace Tolva {

namespace {

const QStringList libraryClassNames{QStringLiteral("Tolva.Library"), QStringLiteral("Tolva__.Library"), QStringLiteral("TolvaCore.Library")};
const QStringList queueClassNames{QStringLiteral("Tolva.Queue"), QStringLiteral("Tolva__.Queue"), QStringLiteral("TolvaCore.Queue")};
// Present in the database's meta values once an import is done; `bootstrap` tests only whether it
// exists, not the time it holds.
const QString stampKey = QStringLiteral("archive_imported_v1");

QString isoNow()
{
    return VeskKitCore::Clock::current().now().toUTC().toString(Qt::ISODate);
}

// The older library stays where it is and is tried again next launch; until then its songs, plays and
// playlists are missing from the library, so the user is told each launch it fails.
void tellNotImported(const QString& file, const char* cause)
{
    Notices::post(Notice::Kind::importIncomplete, "Notices.LegacyLibraryNotImported",
                  file + QStringLiteral(": ") + QString::fromUtf8(cause));
}

// Anything but a valid ISO date string gives no value, and `importArchive` then treats that date
// as absent.
std::optional<QDateTime> dateOf(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

bool isClass(const QJsonValue& value, const QString& currentClass)
{
    if (!value.isObject())
        return false;
    return ArchiveClassMappings::currentClass(value.toObject().value(QStringLiteral("$class")).toString()) == currentClass;
}

// Entries that are not objects or do not decode to a song are passed over, so one odd entry does
// not fail the import. The order of the rest is kept, and a value that is not a list gives no
// songs.
std::vector<ArchivableSongPtr> songsIn(const QJsonValue& list)
{
    std::vector<ArchivableSongPtr> songs;
    if (!list.isArray())
        return songs;
    for (const QJsonValue& each : list.toArray()) {
        if (!each.isObject())
            continue;
        const QJsonObject object = each.toObject();
        const auto decoded = ArchiveClassMappings::decode(object.value(QStringLiteral("$class")).toString(), object);
        if (decoded && std::holds_alternative<ArchivableSongPtr>(*decoded))
            songs.push_back(std::get<ArchivableSongPtr>(*decoded));
    }
    return songs;
}

// Seconds since the epoch in the fewest digits that read back as the same number, always
// recognisable as a real number: 1500 ms gives "1.5", and 2000 ms gives "2", which becomes "2.0".
QString shortestSeconds(const QDateTime& date)
{
    QString text = QString::number(static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Lyrics rows and playlist entries both take their song key from here, so the two refer to a song
// in the same way.
QString songIdentifier(const ArchivableSong& song)
{
    return song.filename().value_or(song.assetURLString());
}

// SQLite keeps its write-ahead log and shared memory beside the database under these suffixes.
// They belong to one particular database file and must not be left next to another.
std::vector<QString> sideFiles(const QString& path)
{
    return {path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

} // namespace

// MARK: Decoding

LegacyLibraryArchive LegacyLibraryArchive::decode(const QByteArray& bytes)
{
    // Must come before decoding: the filter passed to `decodeRoot` accepts only class names that
    // have a mapping, and the library and queue names get theirs here.
    LegacyArchiveImporter::registerClassMappings();
    const QJsonValue root = LegacyKeyedArchive::decodeRoot(
        bytes, [](const QString& name) { return ArchiveClassMappings::currentClass(name).has_value(); },
        LegacyKeyedArchive::Limits::fittedTo(bytes.size()));
    // The mapping alone is not enough, since a playlist or a song is a known class too. Throwing
    // this error type makes `bootstrap` refuse the file for good instead of retrying it.
    if (!root.isObject() || !libraryClassNames.contains(root.toObject().value(QStringLiteral("$class")).toString()))
        throw LegacyKeyedArchive::Error(LegacyKeyedArchive::ErrorCode::notAnArchive, QStringLiteral("the root is not a library"));
    const QJsonObject object = root.toObject();
    LegacyLibraryArchive archive;
    archive.songs = songsIn(object.value(QStringLiteral("allSongs")));
    // The grouped list is only a fallback for when the flat one yields nothing. Its groups are
    // joined in order, so [[a, b], [c]] becomes a, b, c.
    if (archive.songs.empty()) {
        const QJsonValue sorted = object.value(QStringLiteral("sortedSongs"));
        if (sorted.isArray())
            for (const QJsonValue& group : sorted.toArray())
                for (ArchivableSongPtr& song : songsIn(group))
                    archive.songs.push_back(std::move(song));
    }
    const QJsonValue playlists = object.value(QStringLiteral("userPlaylists"));
    if (playlists.isArray())
        for (const QJsonValue& each : playlists.toArray()) {
            // Checked against the mapped name, so older spellings of the class count as well.
            // Other kinds of playlist in the list are left out.
            if (!isClass(each, QStringLiteral("UserPlaylist")))
                continue;
            const auto decoded = ArchiveClassMappings::decode(each.toObject().value(QStringLiteral("$class")).toString(), each.toObject());
            if (decoded && std::holds_alternative<ArchivablePlaylistPtr>(*decoded))
                if (auto playlist = std::dynamic_pointer_cast<UserPlaylist>(std::get<ArchivablePlaylistPtr>(*decoded)))
                    archive.userPlaylists.push_back(std::move(playlist));
        }
    // Of the queue only its length is kept, for the log line at the end of `importArchive`. No
    // count at all means the archive held no recognised queue.
    const QJsonValue queue = object.value(QStringLiteral("queue"));
    if (queue.isObject() && queueClassNames.contains(queue.toObject().value(QStringLiteral("$class")).toString())) {
        const QJsonValue refs = queue.toObject().value(QStringLiteral("originalRefs"));
        archive.queueRefCount = refs.isArray() ? refs.toArray().size() : 0;
    }
    archive.lastFileScan = dateOf(object.value(QStringLiteral("lastFileScan")));
    archive.lastFileRescan = dateOf(object.value(QStringLiteral("lastFileRescan")));
    return archive;
}

namespace LegacyArchiveImporter {

void log(const QString& message)
{
    VeskKitCore::printLine(QStringLiteral("[LegacyArchiveImporter] ") + message);
}

Paths Paths::production()
{
    const QString data = KernelStorage::applicationSupportURL().toLocalFile();
    return {data + QStringLiteral("/Tolva Library"), LibraryDatabase::defaultPath(), data + QStringLiteral("/Tolva User Metadata"),
            data + QStringLiteral("/Tolva Playlist Metadata"), data + QStringLiteral("/Library Backups/legacy"),
            data + QStringLiteral("/Lyrics")};
}

void registerClassMappings()
{
    for (const QString& name : libraryClassNames)
        ArchiveClassMappings::setClass(QStringLiteral("LegacyLibraryArchive"), name);
    for (const QString& name : queueClassNames)
        ArchiveClassMappings::setClass(QStringLiteral("LegacyQueueArchive"), name);
}

void runAtLaunch()
{
    Paths paths;
    // Finding the paths can throw; that must not stop the launch, so the import is simply not
    // attempted this time.
    try {
        paths = Paths::production();
    } catch (const std::exception& error) {
        qCWarning(Log::maintenance).noquote() << "The legacy library file was not looked for:" << error.what();
        return;
    }
    bootstrap(paths);
}

// Joins archive songs and playlist references, which carry no shared identifier here, by their
// normalized text. Both sides must build the key through this function. Track 7 ends the key in
// "|7", while a missing track ends it in a bare "|".
QString matchKey(const std::optional<QString>& title, const std::optional<QString>& artist, const std::optional<QString>& album,
                 std::optional<qint64> track)
{
    // A track number of 0 means none, on either side.
    const QString number = track && *track != 0 ? QString::number(*track) : QString();
    return StringNormalization::normalize(title) + QLatin1Char('|') + StringNormalization::normalize(artist) + QLatin1Char('|')
           + StringNormalization::normalize(album) + QLatin1Char('|') + number;
}

// Writes in several separate steps and lets errors through, so a failure can leave the database
// half filled. The caller therefore passes a work copy it can throw away.
void importArchive(const LegacyLibraryArchive& archive, LibraryDatabase& database)
{
    log(QStringLiteral("Importing %1 songs and %2 user playlists from legacy archive").arg(archive.songs.size()).arg(archive.userPlaylists.size()));
    QElapsedTimer timer;
    timer.start();
    const SongList songs(archive.songs.begin(), archive.songs.end());
    // Songs go in first, before the user data, lyrics and playlist entries that refer to them.
    database.writes().saveSongs(songs, false);

    std::vector<UserMetadataRecord> userRows;
    std::vector<LyricsRecord> lyricsRows;
    for (const ArchivableSongPtr& song : archive.songs) {
        if (auto row = DatabaseSong::userMetadataRecordFrom(*song, false))
            userRows.push_back(std::move(*row));
        const auto plain = song->plainLyrics();
        const auto timed = song->timedLyrics();
        // A row is made when either form of the lyrics has text; songs with neither, or with only
        // empty strings, get none.
        if ((plain && !plain->isEmpty()) || (timed && !timed->isEmpty()))
            lyricsRows.emplace_back(songIdentifier(*song), plain, timed);
    }
    if (!userRows.empty()) {
        database.userMetadata().saveUserMetadataRecords(userRows);
        log(QStringLiteral("Folded %1 user_metadata rows from legacy archive into DB").arg(userRows.size()));
    }
    if (!lyricsRows.empty()) {
        database.lyrics().saveLyricsRecords(lyricsRows);
        log(QStringLiteral("Folded %1 lyric blobs from legacy archive into DB").arg(lyricsRows.size()));
    }

    if (!archive.userPlaylists.empty()) {
        // Maps each match key to a song identifier. When two songs share a key, the later one in
        // the archive replaces the earlier, and references resolve to it.
        QHash<QString, QString> byKey;
        for (const ArchivableSongPtr& song : archive.songs) {
            const int track = song->albumTrackNumber();
            // References are looked up by album artist, so a song without one is filed under its
            // artist instead.
            byKey.insert(matchKey(song->title(), song->albumArtistName() ? song->albumArtistName() : song->artistName(),
                                  song->albumTitle(), track == 0 ? std::nullopt : std::optional<qint64>(track)),
                         songIdentifier(*song));
        }
        std::vector<PlaylistRecord> records;
        QHash<QString, std::vector<QString>> entries;
        for (std::size_t index = 0; index < archive.userPlaylists.size(); ++index) {
            const auto& playlist = archive.userPlaylists[index];
            PlaylistRecord record;
            // Each playlist gets a fresh identifier, and its place in the archive's list becomes
            // its order index.
            record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            record.name = playlist->name().value_or(QString());
            record.type = QStringLiteral("user");
            record.sortField = static_cast<qint64>(playlist->sortField());
            record.sortDirection = static_cast<qint64>(playlist->sortDirection());
            record.lastModified = VeskKitCore::Clock::current().now();
            record.orderIndex = static_cast<qint64>(index);
            std::vector<QString> ids;
            int unresolved = 0;
            for (const SongRefPtr& ref : playlist->songRefs()) {
                // Entries keep the order of the references. One that matches no song is dropped
                // and counted, so five references with one unknown give four entries and a log
                // line.
                const auto found = byKey.constFind(matchKey(ref->songTitle(), ref->albumArtistName(), ref->albumTitle(), ref->trackNumber()));
                if (found != byKey.constEnd())
                    ids.push_back(*found);
                else
                    ++unresolved;
            }
            if (unresolved > 0)
                log(QStringLiteral("Playlist '%1': %2 refs didn't resolve to any archive song (will be omitted)")
                        .arg(playlist->name().value_or(QStringLiteral("Unnamed")))
                        .arg(unresolved));
            // The entries are stored first because the next line moves `record`, after which its
            // id could no longer be used as the key.
            entries.insert(record.id, std::move(ids));
            records.push_back(std::move(record));
        }
        database.playlists().replacePlaylists(QStringLiteral("user"), records, entries);
        log(QStringLiteral("Folded %1 playlists from legacy archive into DB").arg(records.size()));
    }

    if (archive.lastFileRescan)
        database.maintenance().setMetaValue(shortestSeconds(*archive.lastFileRescan), QStringLiteral("last_file_rescan"));
    // Without a scan date of its own the scan falls back to the rescan date, so an archive holding
    // only a rescan date sets both values. With neither, both are left untouched.
    if (const auto scan = archive.lastFileScan ? archive.lastFileScan : archive.lastFileRescan)
        database.maintenance().setMetaValue(shortestSeconds(*scan), QStringLiteral("last_file_scan"));
    // Set only after all the library data has been written, since its presence stops any later
    // import.
    database.maintenance().setMetaValue(isoNow(), stampKey);
    const qint64 milliseconds = timer.elapsed();
    database.maintenance().setMetaValue(QString::number(milliseconds), QStringLiteral("migration_duration_ms"));
    log(QStringLiteral("Legacy migration fold-in took %1 ms (%2 songs)").arg(milliseconds).arg(archive.songs.size()));
    if (archive.queueRefCount && *archive.queueRefCount > 0)
        log(QStringLiteral("Skipping legacy queue (%1 songs); queue starts empty post-migration").arg(*archive.queueRefCount));
}

// True only when this call imported the archive. False covers having nothing to do as well as
// every failure.
bool bootstrap(const Paths& paths)
{
    if (!QFileInfo::exists(paths.archive))
        return false;
    // The stamp is read on a connection of its own, which also folds the database's log into its file
    // so that the copy below holds everything.
    std::optional<QString> stamp;
    try {
        // This connection lives only inside the `try` block, so it is closed before the database
        // is copied and later replaced.
        LibraryDatabase database(LibraryDatabase::Location::onDisk(paths.database));
        try {
            stamp = database.maintenance().metaValueForKey(stampKey);
        } catch (const std::exception& error) {
            // Importing again over data the user may have changed since would overwrite it.
            qCWarning(Log::maintenance).noquote() << "The legacy import is skipped this launch:" << paths.database
                                                  << "cannot tell whether it was done:" << error.what();
            return false;
        }
        database.checkpoint();
    } catch (const std::exception& error) {
        qCWarning(Log::maintenance).noquote() << "The legacy import could not open" << paths.database << ":" << error.what();
        tellNotImported(paths.database, error.what());
        return false;
    }
    // The archive is still here although its import is done, for example because an earlier launch
    // ended between the rename and the clean-up. Only the clean-up is repeated.
    if (stamp) {
        log(QStringLiteral("archive_imported_v1 already set; skipping bootstrap"));
        moveArchiveToLegacyFolder(paths.archive, paths.legacyBackupFolder);
        removeLegacySidecars(paths.userMetadata, paths.playlistMetadata, paths.lyricsFolder);
        return false;
    }

    LegacyLibraryArchive archive;
    try {
        QFile file(paths.archive);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        // Checked before `readAll`, so an oversized file is refused without being loaded into
        // memory.
        if (file.size() > LegacyKeyedArchive::Limits{}.maxBytes)
            throw LegacyKeyedArchive::Error(LegacyKeyedArchive::ErrorCode::tooLarge, QStringLiteral("the archive is too large"));
        archive = LegacyLibraryArchive::decode(file.readAll());
    } catch (const LegacyKeyedArchive::Error& error) {
        // The file itself is refused: reading it again at every launch would fail the same way.
        refuseArchive(paths.archive, QString::fromUtf8(error.what()));
        return false;
    } catch (const std::exception& error) {
        qCWarning(Log::maintenance).noquote() << "The legacy library file" << paths.archive
                                              << "could not be read; it is tried again next launch:" << error.what();
        tellNotImported(paths.archive, error.what());
        return false;
    }

    // Placed beside the database, so the final rename stays within one folder and does not have to
    // copy between file systems.
    const QString work = paths.database + QStringLiteral(".legacy-import");
    const auto discardWork = [&] {
        QFile::remove(work);
        for (const QString& side : sideFiles(work))
            QFile::remove(side);
    };
    // An earlier launch that was interrupted may have left a work copy; the import must start from
    // a new snapshot, not from that.
    discardWork();
    try {
        SQLiteFiles::snapshotReadOnly(paths.database, work);
        {
            // The inner scope closes the work database before its side files are removed. The
            // checkpoint has by then folded the log into the main file, which is the only one that
            // gets renamed.
            LibraryDatabase database(LibraryDatabase::Location::onDisk(work));
            importArchive(archive, database);
            database.checkpoint();
        }
        for (const QString& side : sideFiles(work))
            QFile::remove(side);
        // The contents must reach the disk before the rename, or a power loss could leave the
        // database's name on an incomplete file.
        SQLiteFiles::syncFileAndFolder(work);
        // A log left from the replaced database would sit beside the new file, where SQLite could
        // take it for that file's own. Its contents were already folded in by the first
        // checkpoint, before the snapshot was taken.
        for (const QString& side : sideFiles(paths.database))
            QFile::remove(side);
        // `std::rename` replaces an existing target on POSIX systems in one step, whereas
        // `QFile::rename` refuses when the target exists. Readers find either the old database or
        // the complete new one.
        if (std::rename(QFile::encodeName(work).constData(), QFile::encodeName(paths.database).constData()) != 0)
            throw std::runtime_error("could not move the imported library into place");
        SQLiteFiles::syncFileAndFolder(paths.database);
    } catch (const std::exception& error) {
        discardWork();
        qCWarning(Log::maintenance).noquote() << "The legacy library file" << paths.archive << "could not be folded into"
                                              << paths.database << ":" << error.what();
        log(QStringLiteral("Bootstrap had failures; leaving legacy archive in place for retry on next launch"));
        tellNotImported(paths.archive, error.what());
        return false;
    }
    // Nothing old is deleted until the new database is in place. Should the launch end before the
    // archive is moved, the next one finds the stamp and finishes both steps.
    removeLegacySidecars(paths.userMetadata, paths.playlistMetadata, paths.lyricsFolder);
    moveArchiveToLegacyFolder(paths.archive, paths.legacyBackupFolder);
    return true;
}

// A failure here is only logged. The archive then stays where it was, and the next launch, seeing
// the stamp, tries the move again.
void moveArchiveToLegacyFolder(const QString& archive, const QString& folder)
{
    if (!QFileInfo::exists(archive))
        return;
    if (!QDir().mkpath(folder)) {
        log(QStringLiteral("Failed to create legacy backup directory: ") + folder);
        return;
    }
    // The time in the name keeps earlier archives from being overwritten. Its colons are not
    // allowed in file names everywhere, so 03:04:05Z becomes 03-04-05Z.
    const QString name = QStringLiteral("Tolva Library ") + isoNow().replace(QLatin1Char(':'), QLatin1Char('-'));
    if (QFile::rename(archive, folder + QLatin1Char('/') + name))
        log(QStringLiteral("Moved legacy archive to ") + name);
    else
        log(QStringLiteral("Failed to move legacy archive: ") + archive);
}

void refuseArchive(const QString& archive, const QString& reason)
{
    const QString refused = archive + QStringLiteral(".refused");
    // `QFile::rename` does not overwrite, so an older refused file has to go first; only the
    // latest one is kept.
    QFile::remove(refused);
    // Under the new name `bootstrap` no longer finds the file and stops trying it. If the rename
    // fails, the notice gives the original path instead.
    const bool moved = QFile::rename(archive, refused);
    // The user's older library did not come in: they are told once, with where it is kept.
    Notices::post({Notice::Kind::importIncomplete,
                   VeskKitCore::localizedString(QStringLiteral("Alert.LegacyLibraryRefused.Message"), QStringLiteral("Library")),
                   (moved ? refused : archive) + QStringLiteral(": ") + reason});
}

// Results are ignored on purpose: files already gone are no error, which lets `bootstrap` call
// this again on a later launch. The lyrics folder goes with everything in it.
void removeLegacySidecars(const QString& userMetadata, const QString& playlistMetadata, const QString& lyricsFolder)
{
    QFile::remove(userMetadata);
    QFile::remove(playlistMetadata);
    QDir(lyricsFolder).removeRecursively();
}

} // namespace LegacyArchiveImporter
} // namespace Tolva
