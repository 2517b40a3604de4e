#include "TolvaCore/Import/LocalFileImporter.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/BoundedHandOver.h"
#include "TolvaCore/Import/FileStore.h"
#include "TolvaCore/Import/ImportJournal.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Import/LibraryFolderOrganizer.h"
#include "TolvaCore/Import/SyncRecords.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Metadata/ConcurrentSongDataExtractor.h"
#include "TolvaCore/Metadata/SongDataSong.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Logging/Logging.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>

#include <malloc.h>

namespace Tolva {

namespace {

std::mutex sharedMutex;
std::shared_ptr<LocalFileImporter> sharedImporter;

const VeskKitCore::Logging& logging()
{
    static const VeskKitCore::Logging made = [] {
        VeskKitCore::Logging logging;
        logging.setLoggingName(QStringLiteral("LocalFileImporter"));
        return logging;
    }();
    return made;
}

void trace(const QString& line)
{
    logging().log(line);
}

// A file the pool has handled: stored (with the song it becomes and its name in the library folder)
// or not. The record it was read into is gone by then.
struct StoredFile {
    std::optional<QString> filename; // none: could not be stored
    SongPtr song;
};

using StoredFiles = BoundedHandOver<StoredFile, ExtractionResult>;

// Files without a tag read it as an empty text; the library keeps such a field unknown.
void dropBlankTexts(SongDataContainer& record)
{
    for (std::optional<QString>* field : {&record.artistName, &record.albumArtistName, &record.albumTitle, &record.composer,
                                          &record.genre, &record.plainLyrics}) {
        if (*field && field->value().trimmed().isEmpty())
            field->reset();
    }
}

} // namespace

LocalFileImporter::LocalFileImporter(std::weak_ptr<Library> library, std::shared_ptr<ConcurrentSongDataExtractor> extractor)
    : library_(std::move(library)),
      extractor_(extractor ? std::move(extractor) : std::make_shared<ConcurrentSongDataExtractor>()),
      queue_(QStringLiteral("org.tolva.import"))
{
}

LocalFileImporter::~LocalFileImporter()
{
    queue_.drain();
}

std::shared_ptr<LocalFileImporter> LocalFileImporter::shared()
{
    const std::lock_guard lock(sharedMutex);
    return sharedImporter;
}

void LocalFileImporter::setShared(std::shared_ptr<LocalFileImporter> importer)
{
    const std::lock_guard lock(sharedMutex);
    sharedImporter = std::move(importer);
}

bool LocalFileImporter::organizes()
{
    return VeskKitCore::Defaults::boolFor(VeskKitCore::Defaults::Key(QString::fromLatin1(organizeKey)));
}

void LocalFileImporter::setStoredFileObserver(std::function<void(int)> observer)
{
    queue_.sync([&] { storedObserver_ = std::move(observer); });
}

void LocalFileImporter::drain()
{
    queue_.drain();
}

void LocalFileImporter::open(const QStringList& paths, SummaryHandler done)
{
    std::weak_ptr<LocalFileImporter> weak = weak_from_this();
    queue_.async([weak, paths, done = std::move(done)] {
        const auto self = weak.lock();
        if (!self)
            return;
        const Summary summary = self->importNow(paths);
        if (done)
            VeskKitCore::onMainQueue([done, summary] { done(summary); });
    });
}

QStringList LocalFileImporter::collectAudioFiles(const QStringList& paths, Summary& summary) const
{
    QStringList files;
    QSet<QString> seen;
    auto add = [&](const QString& file, bool alreadyResolved) {
        const QString resolved = alreadyResolved ? file : ImportPaths::resolved(file);
        if (!seen.contains(resolved)) {
            seen.insert(resolved);
            files.append(resolved);
        }
    };
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            const AudioFiles::Listing listing = AudioFiles::audioFilesIn(ImportPaths::resolved(path), true);
            summary.listingIncomplete = summary.listingIncomplete || !listing.complete;
            files.reserve(files.size() + static_cast<qsizetype>(listing.files.size()));
            seen.reserve(seen.size() + static_cast<qsizetype>(listing.files.size()));
            auto indirect = listing.indirect.begin();
            for (std::size_t index = 0; index < listing.files.size(); ++index) {
                const QString& file = listing.files[index];
                if (indirect == listing.indirect.end() || *indirect != index) {
                    // A regular file where the walk (from a resolved folder) found it.
                    add(file, true);
                    continue;
                }
                ++indirect;
                // A placeholder's file is not here yet; there is no cloud store to ask for it.
                if (QFileInfo(file).isFile())
                    add(file, false);
            }
        } else if (info.isFile() && AudioFiles::isAudioFile(path)) {
            add(path, false);
        } else if (!info.exists()) {
            summary.listingIncomplete = true;
        }
    }
    return files;
}

std::optional<SongDataContainer> LocalFileImporter::readOne(const QString& path) const
{
    ExtractionResult result = extractor_->extractSongData(QStringList{path});
    if (result.records.empty())
        return std::nullopt;
    return std::move(result.records.front());
}

std::optional<QString> LocalFileImporter::destinationFor(const FileStore& store, const SongDataContainer& record) const
{
    return organizes() ? store.organizedPath(record) : store.flatPath(record);
}

LocalFileImporter::Summary LocalFileImporter::importNow(const QStringList& paths)
{
    Summary summary;
    const QStringList files = collectAudioFiles(paths, summary);
    summary.found = static_cast<int>(files.size());
    trace(QStringLiteral("Confirming import for %1 item(s)").arg(files.size()));
    if (files.empty())
        return summary;
    const std::shared_ptr<Library> library = library_.lock();
    const std::optional<QString> folder = ImportPaths::libraryFolder();
    if (!library || !folder) {
        summary.failure = library ? QStringLiteral("There is no library folder.") : QStringLiteral("There is no library.");
        return summary;
    }

    // One set for the whole import, grown as songs are accepted.
    QSet<QString> knownIDs;
    try {
        const std::vector<QString> ids = library->context().checkedRead("allSongIDs", [](LibraryDatabase& database) {
            return database.lookups().allSongIDs();
        });
        knownIDs = QSet<QString>(ids.begin(), ids.end());
    } catch (const std::exception& error) {
        // Without the identifiers every file would look new and be added twice.
        summary.failure = QString::fromUtf8(error.what());
        return summary;
    }

    QDir().mkpath(*folder);
    const FileStore store(*folder);
    ImportJournal journal(*folder);
    const bool organized = organizes();
    const std::function<void(int)> observer = storedObserver_;
    std::atomic<int> storedCount{0};
    StoredFiles handOver(handOverCapacity);

    // The extractor's threads read each file (or take it from the metadata cache), store it at once
    // and make its song, so the import queue only sorts out duplicates and adds.
    auto storeRead = [&](std::vector<SongDataContainer> records) {
        for (SongDataContainer& record : records) {
            StoredFile file;
            try {
                const QString destination = organized ? store.organizedPath(record) : store.flatPath(record);
                const std::optional<QString> stored =
                    store.store(record.assetURL.toLocalFile(), destination, [&journal](const QString& path) {
                        if (!journal.record(path))
                            trace(QStringLiteral("Could not note a stored file in the import journal: ") + path);
                    });
                if (stored) {
                    if (observer)
                        observer(++storedCount);
                    QString filename = ImportPaths::relativePath(store.libraryFolder(), *stored);
                    record.assetURL = QUrl::fromLocalFile(*stored);
                    dropBlankTexts(record);
                    file.song = makeSong(record, filename);
                    file.filename = std::move(filename);
                }
            } catch (const std::exception& error) {
                trace(QStringLiteral("Storing failed: ") + QString::fromUtf8(error.what()));
            }
            handOver.push(std::move(file));
        }
    };
    extractor_->startSongDataStreaming(files, 1, storeRead, [&handOver](ExtractionResult result) { handOver.finish(std::move(result)); });

    SongList accepted;
    bool adding = true;
    auto addAccepted = [&] {
        if (!adding || accepted.empty())
            return;
        trace(QStringLiteral("Importing %1 songs").arg(accepted.size()));
        try {
            library->mutations().addNew(accepted);
            summary.added += static_cast<int>(accepted.size());
        } catch (const std::exception& error) {
            // The journal stays: the next launch adds what this import could not.
            summary.failure = QString::fromUtf8(error.what());
            adding = false;
        }
        accepted.clear();
    };
    // An add goes as soon as a small batch waits, so the database starts early and the pool keeps on;
    // each add takes all that arrived while the one before was written.
    const auto minimum = static_cast<std::size_t>(addBatchMinimum);
    std::deque<StoredFile> arrived;
    while (handOver.take(arrived, minimum - std::min(accepted.size(), minimum))) {
        for (StoredFile& file : arrived) {
            if (!file.filename) {
                ++summary.failedToStore;
                continue;
            }
            ++summary.stored;
            summary.songIDs.push_back(*file.filename);
            if (knownIDs.contains(*file.filename)) {
                ++summary.duplicates;
                continue;
            }
            knownIDs.insert(*file.filename);
            accepted.push_back(std::move(file.song));
        }
        arrived.clear();
        if (accepted.size() >= minimum)
            addAccepted();
    }
    summary.unreadable = static_cast<int>(handOver.ending().failures.size());
    tidyStaging(*folder);
    addAccepted();
    trace(QStringLiteral("Imported %1 songs (filtered from %2 files)").arg(summary.added).arg(files.size()));
    if (adding)
        journal.finish();
    // The records and songs were made on the pool's threads, each in its own allocator arena; freed,
    // they stay mapped in those arenas until handed back.
    ::malloc_trim(0);
    return summary;
}

void LocalFileImporter::tidyStaging(const QString& libraryFolder)
{
    // Only what is empty goes: a file that could not be stored stays where it was delivered.
    for (const char* name : {ImportPaths::inboxName, ImportPaths::receivedName}) {
        if (QByteArray(name) == ImportPaths::receivedName && receivedHolds_.load() > 0)
            continue;
        const QString staging = ImportPaths::stagingFolder(libraryFolder, name);
        if (!QFileInfo(staging).isDir())
            continue;
        FileStore::removeEmptyFolders(staging);
        FileStore::removeFolderIfEmpty(staging);
    }
}

void LocalFileImporter::holdReceivedFolder()
{
    ++receivedHolds_;
}

void LocalFileImporter::releaseReceivedFolder()
{
    int current = receivedHolds_.load();
    while (current > 0 && !receivedHolds_.compare_exchange_weak(current, current - 1)) {
    }
}

void LocalFileImporter::importReceivedFile(const QString& path, std::optional<QString> sourceKey,
                                           std::function<void(bool)> done)
{
    std::weak_ptr<LocalFileImporter> weak = weak_from_this();
    queue_.async([weak, path, sourceKey, done = std::move(done)] {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!QFileInfo(path).isFile() || !AudioFiles::isAudioFile(path)) {
            if (done)
                done(false);
            return;
        }
        ++self->streamingInFlight_;
        self->holdReceivedFolder();
        const std::shared_ptr<Library> library = self->library_.lock();
        const std::optional<QString> folder = ImportPaths::libraryFolder();
        const std::optional<SongDataContainer> record = self->readOne(path);
        if (!library || !folder || !record) {
            self->endStreamingImport(done, false);
            return;
        }
        const std::shared_ptr<LibraryDatabase> database = library->context().database();
        if (sourceKey && database) {
            QStringList excluded;
            try {
                excluded = SyncRecords::exclusionKeys(*database, *sourceKey);
            } catch (const std::exception&) {
            }
            const qint64 track = record->albumTrackNumber == TagValues::noNumber ? 0 : record->albumTrackNumber;
            const QString key = SyncRecords::fuzzyKey(record->title, record->albumArtistName ? record->albumArtistName : record->artistName,
                                                      record->albumTitle, record->playbackDuration,
                                                      static_cast<int>(std::clamp<qint64>(track, 0, std::numeric_limits<int>::max())));
            if (excluded.contains(key)) {
                trace(QStringLiteral("Dropping tombstoned delivery: ") + record->title.value_or(QFileInfo(path).fileName()));
                QFile::remove(path);
                self->endStreamingImport(done, false);
                return;
            }
        }
        const FileStore store(*folder);
        const std::optional<QString> destination = self->destinationFor(store, *record);
        ImportJournal journal(*folder);
        const std::optional<QString> stored =
            destination ? store.store(record->assetURL.toLocalFile(), *destination, [&journal](const QString& placed) { journal.record(placed); })
                        : std::nullopt;
        if (!stored) {
            self->endStreamingImport(done, false);
            return;
        }
        SongDataContainer placed = *record;
        placed.assetURL = QUrl::fromLocalFile(*stored);
        const ArchivableSongPtr song = makeSong(placed, ImportPaths::relativePath(store.libraryFolder(), *stored));
        bool exists = false;
        try {
            exists = database && database->lookups().songExists(song->identifier());
        } catch (const std::exception&) {
        }
        if (exists) {
            trace(QStringLiteral("Skipping duplicate streamed import: ") + song->title().value_or(QStringLiteral("Unknown")));
            journal.finish();
            self->endStreamingImport(done, false);
            return;
        }
        bool added = false;
        try {
            library->mutations().add({song});
            added = true;
            journal.finish();
            if (sourceKey && database)
                library->context().databaseQueue().sync([&] {
                    SyncRecords::recordProvenance(*database, *sourceKey, {song->identifier()}, QDateTime::currentDateTimeUtc());
                });
        } catch (const std::exception& error) {
            trace(QStringLiteral("Streamed import failed: ") + QString::fromUtf8(error.what()));
        }
        self->endStreamingImport(done, added);
    });
}

void LocalFileImporter::endStreamingImport(const std::function<void(bool)>& done, bool imported)
{
    releaseReceivedFolder();
    streamingInFlight_ = std::max(0, streamingInFlight_ - 1);
    if (streamingInFlight_ == 0 && streamingFinalizePending_) {
        streamingFinalizePending_ = false;
        if (const auto library = library_.lock())
            library->updates().refreshAfterImport();
    }
    if (done)
        done(imported);
}

void LocalFileImporter::finishStreamingImportIfIdle()
{
    std::weak_ptr<LocalFileImporter> weak = weak_from_this();
    queue_.async([weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        if (self->streamingInFlight_ == 0) {
            if (const auto library = self->library_.lock())
                library->updates().refreshAfterImport();
        } else {
            self->streamingFinalizePending_ = true;
        }
    });
}

void LocalFileImporter::organizeLibraryFolder(std::function<void(const OrganizeResult&)> done)
{
    std::weak_ptr<LocalFileImporter> weak = weak_from_this();
    queue_.async([weak, done = std::move(done)] {
        const auto self = weak.lock();
        if (!self)
            return;
        const LibraryFolderOrganizer::Result organized = LibraryFolderOrganizer(self->library_, *self->extractor_).organize();
        const OrganizeResult result{organized.moved, organized.failed, organized.failure};
        std::weak_ptr<Library> library = self->library_;
        VeskKitCore::onMainQueue([done, result, library] {
            if (done)
                done(result);
            // Files the library had not met yet are picked up by the update that follows.
            VeskKitCore::delay(1.0, [library] {
                if (const auto alive = library.lock())
                    alive->updates().setNeedsUpdate();
            });
        });
    });
}

void LocalFileImporter::observePreferences()
{
    std::weak_ptr<LocalFileImporter> weak = weak_from_this();
    preferencesObservation_ = VeskKitCore::NotificationCenter::defaultCenter().addObserver(
        VeskKitCore::Defaults::Notifications::defaultsChanged(), nullptr, [weak](const VeskKitCore::Notification& notification) {
            const VeskKitCore::Defaults::Key key(QString::fromLatin1(organizeKey));
            if (!VeskKitCore::Defaults::isChange(notification, key) || !organizes())
                return;
            if (const auto self = weak.lock())
                self->organizeLibraryFolder();
        });
}

void LocalFileImporter::recoverAfterLaunch(SummaryHandler done)
{
    std::weak_ptr<LocalFileImporter> weak = weak_from_this();
    queue_.async([weak, done = std::move(done)] {
        const auto self = weak.lock();
        const std::optional<QString> folder = ImportPaths::libraryFolder();
        if (!self || !folder || !QFileInfo(*folder).isDir())
            return;
        const QString marker = *folder + QStringLiteral("/Your Tolva Folder.txt");
        if (!QFileInfo::exists(marker)) {
            QSaveFile file(marker);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(VeskKitCore::localizedString(QStringLiteral("Import.TolvaFolderTXT"), QStringLiteral("Import")).toUtf8());
                file.commit();
            }
        }
        const int removed = FileStore(*folder).removeLeftoverPartials();
        if (removed > 0)
            trace(QStringLiteral("Removed %1 half-done copies").arg(removed));
        // Files stored by an import that was stopped before it wrote their songs.
        Summary summary;
        for (const QString& journal : ImportJournal::leftBehind(*folder)) {
            const Summary pending = self->importNow(ImportJournal::pendingFiles(*folder, journal));
            if (!pending.failure)
                QFile::remove(journal);
            summary.added += pending.added;
            summary.found += pending.found;
            summary.failure = pending.failure ? pending.failure : summary.failure;
        }
        QStringList staging;
        for (const char* name : {ImportPaths::inboxName, ImportPaths::receivedName}) {
            const QString path = ImportPaths::stagingFolder(*folder, name);
            if (QFileInfo(path).isDir())
                staging << path;
        }
        if (!staging.isEmpty()) {
            const Summary staged = self->importNow(staging);
            summary.added += staged.added;
            summary.found += staged.found;
            summary.failure = staged.failure ? staged.failure : summary.failure;
        }
        if (done)
            VeskKitCore::onMainQueue([done, summary] { done(summary); });
    });
}

} // namespace Tolva
