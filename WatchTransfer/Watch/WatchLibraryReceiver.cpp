/*
 * Turns what arrives over the link into database rows and audio files, then reports back. Deltas
 * come as plain data or as a file and meet in handleDeltaData, which decodes them for applyDelta;
 * audio goes through landAudioFile. Both paths end by sending a status if its revision differs
 * from lastSentRevision_, then announcing the change. The status is rebuilt from the rows and the
 * disk, so a song counts once both its row and its file are there.
 */
#include "WatchTransfer/Watch/WatchLibraryReceiver.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/Watch/WatchSyncWire.h"
#include "TolvaKernel/Watch/WatchWireNames.h"
#include "WatchTransfer/Watch/WatchFileNames.h"
#include "WatchTransfer/WatchLog.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace Tolva {

namespace {

// A delta file is the compressed message; anything larger than the inflated limit cannot be one.
constexpr qint64 deltaFileLimit = WatchSyncWire::inflatedLimit;

// A missing file is fine and a failed removal is only logged, so callers carry on either way.
void removeQuietly(const QString& path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        qCInfo(watchLog) << "could not remove" << path;
}

} // namespace

WatchLibraryReceiver::WatchLibraryReceiver(std::shared_ptr<WatchSessionLink> link, LibraryDatabase& database,
                                           QString audioDirectory)
    : link_(std::move(link)), database_(database), audioDirectory_(std::move(audioDirectory))
{
    link_->setDelegate(this);
}

WatchLibraryReceiver::~WatchLibraryReceiver()
{
    // Another delegate may have taken over the link since; clearing it unconditionally would cut
    // that one off.
    if (link_->delegate() == this)
        link_->setDelegate(nullptr);
}

QString WatchLibraryReceiver::audioPath(const QString& name) const
{
    return QDir(audioDirectory_).filePath(name);
}

std::optional<WatchSyncStatus> WatchLibraryReceiver::makeStatus() const
{
    std::vector<WatchSyncQueries::StoredFile> songs;
    try {
        songs = database_.watchSync().storedFiles();
    } catch (const LibraryDatabaseError& error) {
        qCWarning(watchLog) << "songs unreadable for the status:" << error.message();
        // None rather than an empty status, which would say that the watch holds no songs.
        return std::nullopt;
    }
    WatchSyncStatus status;
    for (const WatchSyncQueries::StoredFile& song : songs) {
        // A row whose audio has not landed yet is left out, so the status does not claim a song
        // that cannot be found on disk.
        if (song.filename && WatchFileNames::isSafe(*song.filename) && QFileInfo::exists(audioPath(*song.filename)))
            status.songIDs.push_back(song.id);
    }
    // Sorted before the revision is taken, so the same songs give the same revision whatever order
    // the rows came in.
    WatchWireNames::sortPlain(status.songIDs);
    status.revision = WatchWireNames::revision(status.songIDs);
    return status;
}

void WatchLibraryReceiver::sendStatus(const WatchSyncStatus& status)
{
    QByteArray bytes;
    try {
        bytes = WatchSyncWire::encode(status);
    } catch (const WatchSyncWire::WireError& error) {
        qCWarning(watchLog) << "status not encoded:" << error.message();
        return;
    }
    link_->send(bytes);
    lastSentRevision_ = status.revision;
}

void WatchLibraryReceiver::reportStatusIfChanged()
{
    const auto status = makeStatus();
    // With no revision on record, at first or after a failed send, the status goes out even if
    // unchanged.
    if (status && (!lastSentRevision_ || *lastSentRevision_ != status->revision))
        sendStatus(*status);
}

void WatchLibraryReceiver::linkDidActivate(WatchSessionLink&)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // No revision check here: an activation repeats the status even when nothing changed.
    if (const auto status = makeStatus())
        sendStatus(*status);
}

void WatchLibraryReceiver::linkDidReceive(WatchSessionLink&, const QByteArray& data)
{
    TOLVA_ASSERT_MAIN_THREAD();
    handleDeltaData(data);
}

void WatchLibraryReceiver::linkDidReceiveFile(WatchSessionLink&, const QString& path,
                                              const std::optional<QVariantMap>& metadata)
{
    TOLVA_ASSERT_MAIN_THREAD();
    receiveFile(path, metadata);
}

void WatchLibraryReceiver::linkDidFinishTransfer(WatchSessionLink&, const std::optional<QString>&,
                                                 const std::optional<WatchLinkError>&)
{
    // The watch sends no files.
}

void WatchLibraryReceiver::linkDidFailToSendData(WatchSessionLink&)
{
    // The status did not arrive: the next change or activation must send it again even when the
    // revision is the same.
    lastSentRevision_.reset();
}

void WatchLibraryReceiver::handleDeltaData(const QByteArray& bytes)
{
    WatchSyncDelta delta;
    try {
        delta = WatchSyncWire::decodeDelta(bytes);
    } catch (const WatchSyncWire::WireError& error) {
        qCInfo(watchLog) << "delta dropped:" << error.message();
        return;
    }
    if (delta.version != WatchSyncWire::currentVersion) {
        qCInfo(watchLog) << "delta of version" << delta.version << "dropped";
        return;
    }
    applyDelta(delta);
}

void WatchLibraryReceiver::applyDelta(const WatchSyncDelta& delta)
{
    // Rows, playlists and metadata change together or not at all; files go only once the rows that
    // named them are gone for good.
    std::vector<QString> staleFiles;
    try {
        database_.write("applyWatchDelta", [&](SQLite::Database&) {
            database_.writes().saveSongRecords(delta.upsertSongs);
            // The delta lists the whole selection, so a stored song it leaves out is stale. With
            // A, B and C stored and B and D sent, A and C go; an empty list removes every song.
            QSet<QString> wanted;
            for (const SongRecord& song : delta.upsertSongs)
                wanted.insert(song.id);
            std::vector<QString> staleIDs;
            for (const WatchSyncQueries::StoredFile& song : database_.watchSync().storedFiles()) {
                if (wanted.contains(song.id))
                    continue;
                staleIDs.push_back(song.id);
                // The name is noted while the row can still be read; the file itself stays until
                // the write has succeeded.
                if (song.filename && WatchFileNames::isSafe(*song.filename))
                    staleFiles.push_back(*song.filename);
            }
            database_.writes().deleteSongs(staleIDs);

            std::vector<PlaylistRecord> playlists;
            QHash<QString, std::vector<QString>> entries;
            for (const WatchPlaylistPayload& payload : delta.playlists) {
                playlists.push_back(payload.playlist);
                // If a playlist id repeats, the first song list is kept; a plain insert would
                // replace it.
                if (!entries.contains(payload.playlist.id))
                    entries.insert(payload.playlist.id, payload.songIDs);
            }
            database_.playlists().replacePlaylists(QStringLiteral("user"), playlists, entries);
            database_.userMetadata().saveUserMetadata(delta.userMetadata);
        });
    } catch (const LibraryDatabaseError& error) {
        qCWarning(watchLog) << "delta not applied:" << error.message();
        // The list may already be filled when the write throws, but the rows still name those
        // files, so they must stay.
        staleFiles.clear();
    }
    for (const QString& name : staleFiles)
        removeQuietly(audioPath(name));
    // Catches audio that staleFiles does not cover, such as a file that landed but is named by no
    // row.
    sweepOrphanAudioFiles();
    reportStatusIfChanged();
    libraryChanges_->announce();
}

void WatchLibraryReceiver::sweepOrphanAudioFiles()
{
    QSet<QString> referenced;
    try {
        for (const WatchSyncQueries::StoredFile& song : database_.watchSync().storedFiles()) {
            if (song.filename && WatchFileNames::isSafe(*song.filename))
                referenced.insert(*song.filename);
        }
    } catch (const LibraryDatabaseError& error) {
        qCWarning(watchLog) << "no sweep, songs unreadable:" << error.message();
        // Going on with an incomplete set would delete audio that rows still name.
        return;
    }
    const QStringList entries = QDir(audioDirectory_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        // Entries not named like wire audio are left alone, whatever else shares the folder.
        if (WatchWireNames::isWireAudioName(name) && !referenced.contains(name))
            removeQuietly(audioPath(name));
    }
}

void WatchLibraryReceiver::receiveFile(const QString& path, const std::optional<QVariantMap>& metadata)
{
    const auto envelope = metadata ? WatchFileEnvelope::fromMetadata(*metadata) : std::nullopt;
    // Without a readable envelope the file's kind is unknown, so it is removed rather than left
    // behind.
    if (!envelope) {
        removeQuietly(path);
        return;
    }
    if (envelope->kind == WatchFileEnvelope::Kind::delta) {
        QByteArray bytes;
        QFile file(path);
        // The size is checked before reading, so an oversized file is not pulled into memory. It
        // leaves bytes empty, as a failed open does, and the delta is then skipped.
        if (file.size() <= deltaFileLimit && file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        file.close();
        removeQuietly(path);
        if (!bytes.isEmpty())
            handleDeltaData(bytes);
        return;
    }
    landAudioFile(path, envelope->filename);
}

void WatchLibraryReceiver::landAudioFile(const QString& path, const QString& wireName)
{
    // Only the names audio travels under land: a peer cannot place anything else (the database, a hidden
    // file) in the folder.
    if (!WatchWireNames::isWireAudioName(wireName)) {
        qCInfo(watchLog) << "audio under an unsafe name refused";
        removeQuietly(path);
        return;
    }
    if (!QDir().mkpath(audioDirectory_)) {
        qCWarning(watchLog) << "audio folder cannot be made:" << audioDirectory_;
        return;
    }
    const QString destination = audioPath(wireName);
    // QFile::rename does not overwrite, so a file already under this name must go first.
    removeQuietly(destination);
    if (!QFile::rename(path, destination)) {
        qCWarning(watchLog) << "audio not moved into place:" << destination;
        return;
    }
    // The new file may complete a song whose row is already stored; without such a row the
    // revision stays the same.
    reportStatusIfChanged();
    libraryChanges_->announce();
}

} // namespace Tolva
