#include "TolvaCore/Import/LocalFileImporter.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/FileStore.h"
#include "TolvaCore/Import/ImportJournal.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Import/LibraryFolderOrganizer.h"
#include "TolvaCore/Import/SyncRecords.h"
#include "TolvaCore/Library/Library.h"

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
#include <condition_variable>
#include <mutex>
#include <thread>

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

unsigned readerCount()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

} // namespace

LocalFileImporter::LocalFileImporter(std::weak_ptr<Library> library, std::shared_ptr<LibraryTagReading> tags)
    : library_(std::move(library)), reader_(std::move(tags)), queue_(QStringLiteral("org.tolva.import")),
      readers_(QStringLiteral("org.tolva.import.readers"), readerCount())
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

std::vector<QString> LocalFileImporter::collectAudioFiles(const QStringList& paths, Summary& summary) const
{
    std::vector<QString> files;
    QSet<QString> seen;
    auto add = [&](const QString& file, bool alreadyResolved) {
        const QString resolved = alreadyResolved ? file : ImportPaths::resolved(file);
        if (!seen.contains(resolved)) {
            seen.insert(resolved);
            files.push_back(resolved);
        }
    };
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            const AudioFiles::Listing listing = AudioFiles::audioFilesIn(ImportPaths::resolved(path), true);
            summary.listingIncomplete = summary.listingIncomplete || !listing.complete;
            for (const QString& file : listing.files) {
                // A placeholder's file is not here yet; there is no cloud store to ask for it.
                const QFileInfo found(file);
                if (found.isFile())
                    add(file, !found.isSymLink());
            }
        } else if (info.isFile() && AudioFiles::isAudioFile(path)) {
            add(path, false);
        } else if (!info.exists()) {
            summary.listingIncomplete = true;
        }
    }
    return files;
}

std::vector<std::optional<SongFileData>> LocalFileImporter::readAll(const std::vector<QString>& paths)
{
    std::vector<std::optional<SongFileData>> records(paths.size());
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = std::min<unsigned>(readerCount(), static_cast<unsigned>(paths.size()));
    const unsigned workers = running;
    for (unsigned worker = 0; worker < workers; ++worker) {
        readers_.async([&] {
            for (std::size_t index = next++; index < paths.size(); index = next++)
                records[index] = reader_.read(paths[index]);
            const std::lock_guard lock(mutex);
            if (--running == 0)
                finished.notify_one();
        });
    }
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return running == 0; });
    return records;
}

std::optional<QString> LocalFileImporter::destinationFor(const FileStore& store, const SongFileData& record) const
{
    return organizes() ? store.organizedPath(record) : store.flatPath(record);
}

LocalFileImporter::Summary LocalFileImporter::importNow(const QStringList& paths)
{
    Summary summary;
    const std::vector<QString> files = collectAudioFiles(paths, summary);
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
    SongList accepted;
    for (std::size_t start = 0; start < files.size(); start += batchSize) {
        const std::vector<QString> slice(files.begin() + static_cast<std::ptrdiff_t>(start),
                                         files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), start + batchSize)));
        trace(QStringLiteral("Processing import batch %1 (%2 files)").arg(start / batchSize + 1).arg(slice.size()));
        const std::vector<std::optional<SongFileData>> records = readAll(slice);
        for (const std::optional<SongFileData>& record : records) {
            if (!record) {
                ++summary.unreadable;
                continue;
            }
            const std::optional<QString> destination = destinationFor(store, *record);
            const std::optional<QString> stored = destination ? store.store(record->path, *destination) : std::nullopt;
            if (!stored) {
                ++summary.failedToStore;
                continue;
            }
            ++summary.stored;
            if (!journal.record(*stored))
                trace(QStringLiteral("Could not note a stored file in the import journal: ") + *stored);
            if (storedObserver_)
                storedObserver_(summary.stored);
            SongFileData placed = *record;
            placed.path = *stored;
            const ArchivableSongPtr song = placed.makeSong(*folder);
            if (knownIDs.contains(song->identifier())) {
                ++summary.duplicates;
                continue;
            }
            knownIDs.insert(song->identifier());
            accepted.push_back(song);
        }
    }
    tidyStaging(*folder);
    trace(QStringLiteral("Importing %1 songs (filtered from %2 files)").arg(accepted.size()).arg(files.size()));
    try {
        library->mutations().add(accepted);
        summary.added = static_cast<int>(accepted.size());
        journal.finish();
    } catch (const std::exception& error) {
        summary.failure = QString::fromUtf8(error.what());
    }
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
        const std::optional<SongFileData> record = self->reader_.read(path);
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
            const QString key = SyncRecords::fuzzyKey(record->title, record->albumArtistName ? record->albumArtistName : record->artistName,
                                                      record->albumTitle, record->duration, record->trackNumber.value_or(0));
            if (excluded.contains(key)) {
                trace(QStringLiteral("Dropping tombstoned delivery: ") + record->title.value_or(QFileInfo(path).fileName()));
                QFile::remove(path);
                self->endStreamingImport(done, false);
                return;
            }
        }
        const FileStore store(*folder);
        const std::optional<QString> destination = self->destinationFor(store, *record);
        const std::optional<QString> stored = destination ? store.store(path, *destination) : std::nullopt;
        if (!stored) {
            self->endStreamingImport(done, false);
            return;
        }
        ImportJournal journal(*folder);
        journal.record(*stored);
        SongFileData placed = *record;
        placed.path = *stored;
        const ArchivableSongPtr song = placed.makeSong(*folder);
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
                SyncRecords::recordProvenance(*database, *sourceKey, {song->identifier()}, QDateTime::currentDateTimeUtc());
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
        const LibraryFolderOrganizer::Result organized = LibraryFolderOrganizer(self->library_, self->reader_).organize();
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
