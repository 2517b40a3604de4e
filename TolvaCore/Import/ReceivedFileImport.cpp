// The importer's road for files received one by one (a folder source's pull, a peer's delivery).
#include "TolvaCore/Import/LocalFileImporter.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/FileStore.h"
#include "TolvaCore/Import/ImportJournal.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Import/PulledFiles.h"
#include "TolvaCore/Import/SyncRecords.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Metadata/SongDataSong.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace Tolva {

namespace {

using Delivery = LocalFileImporter::Delivery;

QString songName(const Song& song)
{
    return song.title().value_or(song.assetUrl().fileName());
}

// The pulled file now stands for the song. Without the record a later pull offers the file again.
void notePulled(LibraryDatabase* database, const std::optional<PulledFile>& origin, const Song& song)
{
    if (!origin || !database)
        return;
    // The song is already in the library at this point, so a failed record is logged and does not
    // change the delivery's result.
    try {
        PulledFiles::record(*database, *origin, song.identifier());
    } catch (const std::exception& error) {
        qCWarning(Log::import).noquote() << "Added, but not noted as pulled from its folder source:" << songName(song) << error.what();
    }
}

// Database queue: the song goes in unless the library has it, then the source is noted as its
// deliverer. One piece of work, so nothing else runs on the queue between the check and the add.
Delivery addDelivered(Library& library, const ArchivableSongPtr& song, const std::optional<QString>& sourceKey,
                      const std::optional<PulledFile>& origin, ImportJournal& journal)
{
    // The check and the add are only one step if both run on this queue, so a caller must hop here
    // first.
    TOLVA_ASSERT_ON(library.databaseQueue());
    const std::shared_ptr<LibraryDatabase> database = library.database();
    try {
        if (database && database->lookups().songExists(song->identifier())) {
            qCDebug(Log::import) << "Skipping duplicate streamed import:" << songName(*song);
            // The library holds the song, so the next launch has nothing to add from the journal.
            // The source is not noted as its deliverer here, only the pull is.
            journal.finish();
            notePulled(database.get(), origin, *song);
            return Delivery::alreadyInLibrary;
        }
    } catch (const std::exception& error) {
        // Noting a source as the deliverer of a song the user already had would let the source delete
        // it: the file waits in the library folder, and the journal has the next launch add it plainly.
        qCWarning(Log::import).noquote() << "Not added yet, cannot tell whether the library has it:" << songName(*song) << error.what();
        return Delivery::skipped;
    }
    try {
        library.mutations().add({song});
    } catch (const std::exception& error) {
        // The journal stays: the next launch adds it.
        qCWarning(Log::import).noquote() << "Could not add" << songName(*song) << error.what();
        return Delivery::skipped;
    }
    // The journal ends only after the add has returned. Ended earlier, a failed add would leave a
    // stored file that no later launch knows to add.
    journal.finish();
    notePulled(database.get(), origin, *song);
    if (sourceKey && database) {
        try {
            SyncRecords::recordProvenance(*database, *sourceKey, {song->identifier()}, QDateTime::currentDateTimeUtc());
        } catch (const std::exception& error) {
            // The song stays, as the user's own: its source will not remove it.
            qCWarning(Log::import).noquote() << "Added, but not noted as its source's delivery:" << songName(*song) << error.what();
        }
    }
    return Delivery::added;
}

} // namespace

// Counts one more user of the received folder. Each hold needs its own release: receive takes one
// per file and endStreamingImport gives it back.
void LocalFileImporter::holdReceivedFolder()
{
    ++receivedHolds_;
}

void LocalFileImporter::releaseReceivedFolder()
{
    // The loop lowers the count only while it is above zero, so a surplus release changes nothing.
    // A failed exchange reloads the current value: if two threads release at 1, one makes it 0 and
    // the other then reads 0 and stops.
    int current = receivedHolds_.load();
    while (current > 0 && !receivedHolds_.compare_exchange_weak(current, current - 1)) {
    }
}

// Returns at once and does the work on the import queue, where `done` is called too. The queued
// work holds the importer weakly, so if the importer is gone by then, `done` is not called.
void LocalFileImporter::importReceivedFile(const QString& path, std::optional<QString> sourceKey,
                                           std::function<void(Delivery)> done, std::optional<PulledFile> origin)
{
    std::weak_ptr<LocalFileImporter> weak = weak_from_this();
    queue_.async([weak, path, sourceKey, done = std::move(done), origin = std::move(origin)] {
        if (const auto self = weak.lock())
            self->receive(path, sourceKey, done, origin);
    });
}

// Takes one file from reading through the exclusion check and the journalled store, then crosses
// to the database queue for the add and comes back to report. Once the count and the hold are
// taken, each way out must pass through endStreamingImport; otherwise the folder stays held and a
// waiting refresh never runs.
void LocalFileImporter::receive(const QString& path, const std::optional<QString>& sourceKey,
                                const std::function<void(Delivery)>& done, const std::optional<PulledFile>& origin)
{
    TOLVA_ASSERT_ON(queue_);
    // This refusal comes before the count and the hold are taken, so it calls `done` directly and
    // must not go through endStreamingImport.
    if (!QFileInfo(path).isFile() || !AudioFiles::isAudioFile(path)) {
        qCWarning(Log::import).noquote() << "Not imported, not an audio file:" << path;
        if (done)
            done(Delivery::skipped);
        return;
    }
    ++streamingInFlight_;
    holdReceivedFolder();
    const std::shared_ptr<Library> library = library_.lock();
    const std::optional<QString> folder = ImportPaths::libraryFolder();
    // The file is read only when there is both a library and a library folder. An empty record
    // therefore covers three cases, and the log line below separates the unreadable file from the
    // other two.
    const std::optional<SongDataContainer> record = library && folder ? readOne(path) : std::nullopt;
    if (!record) {
        qCWarning(Log::import).noquote() << (library && folder ? "Not imported, cannot be read as audio:" : "Not imported, there is no library folder:")
                                         << path;
        endStreamingImport(done, Delivery::skipped);
        return;
    }
    const std::shared_ptr<LibraryDatabase> database = library->database();
    // Only a delivery with a source key is checked against deletions; without one the file goes
    // straight on to the store.
    if (sourceKey && database) {
        QStringList excluded;
        try {
            excluded = SyncRecords::exclusionKeys(*database, *sourceKey);
        } catch (const std::exception& error) {
            // Without the deletion records a song the user deleted could come back; the source still
            // has the file for a later pull.
            qCWarning(Log::import).noquote() << "Not imported, its source's deletions cannot be read:" << path << error.what();
            QFile::remove(path);
            endStreamingImport(done, Delivery::skipped);
            return;
        }
        // The track must take the same form as in the stored keys: a missing number becomes 0, and
        // others are held to the range of int, so 7 stays 7 and -3 becomes 0.
        const qint64 track = record->albumTrackNumber == TagValues::noNumber ? 0 : record->albumTrackNumber;
        const QString key = SyncRecords::fuzzyKey(record->title, record->albumArtistName ? record->albumArtistName : record->artistName,
                                                  record->albumTitle, record->playbackDuration,
                                                  static_cast<int>(std::clamp<qint64>(track, 0, std::numeric_limits<int>::max())));
        // The user deleted this song on that source, so the received copy is removed before
        // anything reaches the library folder or the journal.
        if (excluded.contains(key)) {
            qCDebug(Log::import) << "Dropping tombstoned delivery:" << record->title.value_or(QFileInfo(path).fileName());
            QFile::remove(path);
            endStreamingImport(done, Delivery::excluded);
            return;
        }
    }
    const FileStore store(*folder);
    const std::optional<QString> destination = destinationFor(store, *record);
    // Shared because the work on the database queue finishes the journal after this function has
    // returned.
    auto journal = std::make_shared<ImportJournal>(*folder);
    // The callback writes the placed path to the journal, so that a stop before the add still
    // leaves the next launch a record of the file. It answers false when the journal cannot be
    // written.
    const std::optional<QString> stored =
        destination ? store.store(record->assetURL.toLocalFile(), *destination, [&journal](const QString& placed) {
            if (journal->record(placed))
                return true;
            qCWarning(Log::import).noquote() << "Not stored, the import journal cannot be written beside" << placed;
            return false;
        })
                    : std::nullopt;
    if (!stored) {
        qCWarning(Log::import).noquote() << "Not imported, could not be stored in the library folder:" << path;
        endStreamingImport(done, Delivery::skipped);
        return;
    }
    // The record still names the place the file was read from; the song must point to the stored
    // copy instead.
    SongDataContainer placed = *record;
    placed.assetURL = QUrl::fromLocalFile(*stored);
    ArchivableSongPtr song = makeSong(placed, ImportPaths::relativePath(store.libraryFolder(), *stored));
    std::weak_ptr<LocalFileImporter> weak = weak_from_this();
    library->runOnDatabaseQueue([weak, library = std::weak_ptr<Library>(library), song = std::move(song), sourceKey,
                                               origin, journal, done] {
        // Stays skipped when the library is gone and addDelivered never runs.
        Delivery delivery = Delivery::skipped;
        withLiving(library, [&](Library& alive) { delivery = addDelivered(alive, song, sourceKey, origin, *journal); });
        withLiving(weak, [&](LocalFileImporter& importer) {
            // The in-flight count and the pending flag are used on the import queue, so the result
            // goes back there before it is reported.
            importer.queue_.async([weak, done, delivery] {
                if (const auto self = weak.lock())
                    self->endStreamingImport(done, delivery);
            });
        });
    });
}

// Gives back what receive took for one file, then reports. A refresh that was waiting runs before
// `done`, so the last caller hears back after the refresh was asked for.
void LocalFileImporter::endStreamingImport(const std::function<void(Delivery)>& done, Delivery delivery)
{
    TOLVA_ASSERT_ON(queue_);
    releaseReceivedFolder();
    streamingInFlight_ = std::max(0, streamingInFlight_ - 1);
    if (streamingInFlight_ == 0 && streamingFinalizePending_) {
        streamingFinalizePending_ = false;
        if (const auto library = library_.lock())
            library->updates().refreshAfterImport();
    }
    if (done)
        done(delivery);
}

// Asks for one library refresh at the end of a batch. With no file in flight it happens now;
// otherwise the flag leaves it to the file that brings the count to zero. Asking several times
// during one batch still gives a single refresh, as the flag is only set again.
void LocalFileImporter::finishStreamingImportIfIdle()
{
    std::weak_ptr<LocalFileImporter> weak = weak_from_this();
    queue_.async([weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        TOLVA_ASSERT_ON(self->queue_);
        if (self->streamingInFlight_ == 0) {
            if (const auto library = self->library_.lock())
                library->updates().refreshAfterImport();
        } else {
            self->streamingFinalizePending_ = true;
        }
    });
}

} // namespace Tolva
