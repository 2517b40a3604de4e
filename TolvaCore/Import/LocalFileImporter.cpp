#include "TolvaCore/Import/LocalFileImporter.h"

#include "TolvaCore/Import/AddPacing.h"
#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/BoundedHandOver.h"
#include "TolvaCore/Import/CopiedFiles.h"
#include "TolvaCore/Import/FileStore.h"
#include "TolvaCore/Import/ImportJournal.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Import/KnownFiles.h"
#include "TolvaCore/Import/LibraryFolderOrganizer.h"
#include "TolvaCore/Library/Context/QueueOwnerRelease.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Foundation/LibraryFolderPresence.h"
#include "TolvaCore/Metadata/ConcurrentSongDataExtractor.h"
#include "TolvaCore/Metadata/SongDataSong.h"

#include "TolvaKernel/KernelStorage.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <deque>

#include <malloc.h>

namespace Tolva {

namespace {


// A file the pool has handled: stored (with the song it becomes and its name in the library folder)
// or not. The record it was read into is gone by then.
struct StoredFile {
    std::optional<QString> filename; // none: could not be stored
    SongPtr song;
    QString source; // the file as found, when it could not be stored
    // A copy made now: its source, and the source's size and time as it was copied.
    std::optional<CopiedFile> copied;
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

// Whether the import left every one of the files in the library folder named by a song.
bool namesEvery(const LocalFileImporter::Summary& summary, const QString& libraryFolder, const QStringList& files)
{
    if (summary.failure)
        return false;
    const QSet<QString> named(summary.songIDs.begin(), summary.songIDs.end());
    return std::all_of(files.begin(), files.end(),
                       [&](const QString& file) { return named.contains(ImportPaths::relativePath(libraryFolder, file)); });
}

// The records and songs of an import were made on the pool's threads, each in its own allocator arena;
// freed, they stay mapped in those arenas until handed back. Its walk over every arena costs more the
// more the program holds, so it comes after the summary is on its way.
void handBackFreedMemory()
{
    ::malloc_trim(0);
}

} // namespace

LocalFileImporter::LocalFileImporter(std::weak_ptr<Library> library, std::shared_ptr<ConcurrentSongDataExtractor> extractor)
    : library_(std::move(library)),
      extractor_(extractor ? std::move(extractor) : std::make_shared<ConcurrentSongDataExtractor>()),
      queue_(QStringLiteral("tolva.import.runs"))
{
}

LocalFileImporter::~LocalFileImporter()
{
    queue_.drain();
}

bool LocalFileImporter::organizes()
{
    return VeskKitCore::Defaults::boolFor(VeskKitCore::Defaults::Key(QString::fromLatin1(organizeKey)));
}

void LocalFileImporter::setStoredFileObserver(std::function<void(int)> observer)
{
    queue_.sync([&] {
        TOLVA_ASSERT_ON(queue_);
        storedObserver_ = std::move(observer);
    });
}

void LocalFileImporter::drain()
{
    queue_.drain();
}

void LocalFileImporter::stop()
{
    TOLVA_ASSERT_NOT_ON(queue_);
    stopped_.store(true);
    extractor_->stop();
    queue_.drain();
}

std::shared_ptr<LocalFileImporter> LocalFileImporter::make(std::weak_ptr<Library> library,
                                                           std::shared_ptr<ConcurrentSongDataExtractor> extractor)
{
    return makeQueueOwner<LocalFileImporter>(std::move(library), std::move(extractor));
}

void LocalFileImporter::open(const QStringList& paths, SummaryHandler done, SummaryHandler onQueue)
{
    std::weak_ptr<LocalFileImporter> weak = weak_from_this();
    queue_.async([weak, paths, done = std::move(done), onQueue = std::move(onQueue)] {
        const auto self = weak.lock();
        if (!self)
            return;
        const Summary summary = self->importNow(paths);
        if (onQueue)
            onQueue(summary);
        if (done)
            VeskKitCore::onMainQueue([done, summary] { done(summary); });
        handBackFreedMemory();
    });
}

QStringList LocalFileImporter::collectAudioFiles(const QStringList& paths, Summary& summary,
                                                 std::vector<std::optional<SizeAndTime>>& stamps) const
{
    QStringList files;
    QSet<QString> seen;
    auto add = [&](const QString& file, bool alreadyResolved, const std::optional<SizeAndTime>& stamp = std::nullopt) {
        const QString resolved = alreadyResolved ? file : ImportPaths::resolved(file);
        if (!seen.contains(resolved)) {
            seen.insert(resolved);
            files.append(resolved);
            stamps.push_back(stamp);
        }
    };
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            const AudioFiles::Listing listing =
                AudioFiles::audioFilesIn(ImportPaths::resolved(path), true, AudioFiles::Stamps::taken);
            summary.listingIncomplete = summary.listingIncomplete || !listing.complete;
            files.reserve(files.size() + static_cast<qsizetype>(listing.files.size()));
            seen.reserve(seen.size() + static_cast<qsizetype>(listing.files.size()));
            stamps.reserve(stamps.size() + listing.files.size());
            auto indirect = listing.indirect.begin();
            for (std::size_t index = 0; index < listing.files.size(); ++index) {
                const QString& file = listing.files[index];
                if (indirect == listing.indirect.end() || *indirect != index) {
                    // A regular file where the walk (from a resolved folder) found it, stamped as listed.
                    add(file, true, listing.stamps[index]);
                    continue;
                }
                ++indirect;
                // A placeholder's file is not here yet; there is no cloud store to ask for it.
                if (QFileInfo(file).isFile())
                    add(file, false);
            }
        } else if (info.isFile() && AudioFiles::isAudioFile(path)) {
            add(path, false);
        } else if (info.isFile()) {
            ++summary.notAudio;
            summary.skipped << path;
            qCWarning(Log::import).noquote() << "Not imported, not an audio file:" << path;
        } else {
            summary.listingIncomplete = true;
            summary.skipped << path;
            qCWarning(Log::import).noquote() << "Not imported, not there:" << path;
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
    const Summary summary = run(paths);
    summary.shortfall().post();
    return summary;
}

LocalFileImporter::Summary LocalFileImporter::run(const QStringList& paths)
{
    Summary summary;
    if (stopped_.load())
        return summary;
    std::vector<std::optional<SizeAndTime>> stamps;
    const QStringList files = collectAudioFiles(paths, summary, stamps);
    summary.found = static_cast<int>(files.size());
    qCDebug(Log::import) << "Confirming import for" << files.size() << "item(s)";
    if (files.empty())
        return summary;
    const std::shared_ptr<Library> library = library_.lock();
    const std::optional<QString> folder = ImportPaths::libraryFolder();
    if (!library || !folder) {
        summary.failure = library ? QStringLiteral("There is no library folder.") : QStringLiteral("There is no library.");
        return summary;
    }

    if (!KernelStorage::makeLibraryFolder(*folder)) {
        summary.failure = QStringLiteral("The library folder %1 cannot be found; nothing was imported.").arg(*folder);
        LibraryFolderPresence::note(*folder, false);
        return summary;
    }
    const FileStore store(*folder);
    const auto lookUp = [&library](const std::vector<QString>& names) {
        return library->checkedRead("existingSongIDs",
                                              [&names](LibraryDatabase& database) { return database.lookups().existingSongIDs(names); });
    };
    const auto findCopies = [&library](const std::vector<QString>& sources) {
        return library->checkedRead("copiedFiles",
                                              [&sources](LibraryDatabase& database) { return CopiedFiles::find(database, sources); });
    };
    // Rows of copies are what lets the next import skip its look at each file: one that cannot be
    // written costs that import its looks, nothing else.
    const auto noteCopies = [&library, &paths](std::vector<CopiedFile>& copies) {
        if (copies.empty())
            return;
        try {
            // Written where the library writes, in one transaction after the songs they name.
            library->checkedWrite("recordCopiedFiles", [&copies](LibraryDatabase& database) { CopiedFiles::record(database, copies); });
        } catch (const std::exception& error) {
            qCWarning(Log::import).noquote() << "The import of" << paths.join(QStringLiteral(", "))
                                             << "could not note where its copies came from:" << error.what();
        }
        copies.clear();
    };
    // What the library has is not read again, and nothing is moved that is in place already (a folder
    // that holds the library folder, a file edited since). A copy stored before is known by its size
    // and time: the file is neither read nor compared.
    QStringList unknown;
    std::optional<KnownFiles> knownFiles;
    try {
        const bool keepsFilesOutside = library->checkedRead("keepsFilesOutside", [](LibraryDatabase& database) {
            return database.lookups().hasSongIDStartingWith("/") || database.lookups().hasSongIDStartingWith("file://");
        });
        knownFiles.emplace(store, lookUp, keepsFilesOutside, findCopies);
        KnownFiles& known = *knownFiles;
        std::vector<CopiedFile> learned;
        const std::vector<std::optional<QString>> songs = known.songsFor(files, stamps, &learned);
        noteCopies(learned);
        for (qsizetype index = 0; index < files.size(); ++index) {
            if (const std::optional<QString>& id = songs[static_cast<std::size_t>(index)]) {
                ++summary.duplicates;
                summary.songIDs.push_back(*id);
            } else {
                unknown << files[index];
            }
        }
    } catch (const std::exception& error) {
        // Without the library's songs every file would look new and be added twice.
        summary.failure = QString::fromUtf8(error.what());
        qCWarning(Log::import).noquote() << "The import of" << paths.join(QStringLiteral(", ")) << "stopped: the library's songs cannot be read:"
                                         << error.what();
        return summary;
    }
    KnownFiles& known = *knownFiles;
    ImportJournal journal(*folder);
    const bool organized = organizes();
    const std::function<void(int)> observer = storedObserver_;
    std::atomic<int> storedCount{0};
    // Set by the first path the journal could not note; nothing is stored after it.
    std::atomic<bool> journalFailed{false};
    StoredFiles handOver(handOverCapacity);

    // A file whose path the journal cannot note is not put into the library folder: a program stopped
    // before its song is written would leave it there unknown to the next launch.
    const FileStore::Placing noteInJournal = [&journal, &journalFailed](const QString& path) {
        if (journal.record(path))
            return true;
        if (!journalFailed.exchange(true))
            qCWarning(Log::import).noquote() << "Import stopped: the import journal cannot be written beside" << path;
        return false;
    };
    // The extractor's threads read each file, store it at once and make its song, so the import queue
    // only sorts out duplicates and adds.
    auto storeRead = [&](std::vector<SongDataContainer> records) {
        for (SongDataContainer& record : records) {
            StoredFile file;
            const QString source = record.assetURL.toLocalFile();
            try {
                std::optional<QString> stored;
                std::optional<SizeAndTime> copiedFrom;
                if (known.holds(source))
                    stored = source;
                else if (!journalFailed.load())
                    stored = store.store(source, organized ? store.organizedPath(record) : store.flatPath(record), noteInJournal,
                                         &copiedFrom);
                if (stored) {
                    if (observer)
                        observer(++storedCount);
                    QString filename = ImportPaths::relativePath(store.libraryFolder(), *stored);
                    record.assetURL = QUrl::fromLocalFile(*stored);
                    dropBlankTexts(record);
                    file.song = makeSong(record, filename);
                    if (copiedFrom)
                        file.copied = CopiedFile{source, *copiedFrom, filename};
                    file.filename = std::move(filename);
                }
            } catch (const std::exception& error) {
                qCWarning(Log::import).noquote() << "Could not store" << source << "in the library folder:" << error.what();
            }
            if (!file.filename)
                file.source = source;
            handOver.push(std::move(file));
        }
    };
    // Each source is read once: the metadata cache would only keep what the copy stands for from now on.
    extractor_->startSongDataStreaming(unknown, 1, storeRead, [&handOver](ExtractionResult result) { handOver.finish(std::move(result)); },
                                       ConcurrentSongDataExtractor::CacheUse::bypass, ConcurrentSongDataExtractor::Sources::resolvedFiles);

    // Accepted songs are written as they come and announced in a few large changes (AddPacing).
    SongList unwritten;
    SongList unannounced; // written
    // The copies of the files taken so far, noted once their songs are written.
    std::vector<CopiedFile> copies;
    bool adding = true;
    auto write = [&] {
        if (unwritten.empty() || !adding) {
            unwritten.clear();
            if (adding)
                noteCopies(copies);
            return;
        }
        qCDebug(Log::import) << "Importing" << unwritten.size() << "songs";
        try {
            // One transaction for the songs and their copies' rows: a failure leaves neither, and says so.
            library->mutations().storeNew(unwritten, [&copies](LibraryDatabase& database) { CopiedFiles::record(database, copies); });
            copies.clear();
            summary.added += static_cast<int>(unwritten.size());
            unannounced.insert(unannounced.end(), std::make_move_iterator(unwritten.begin()), std::make_move_iterator(unwritten.end()));
        } catch (const std::exception& error) {
            // The journal stays: the next launch adds what this import could not.
            summary.failure = QString::fromUtf8(error.what());
            qCWarning(Log::import).noquote() << "The import of" << paths.join(QStringLiteral(", ")) << "stopped: its songs could not be added:"
                                             << error.what();
            adding = false;
        }
        unwritten.clear();
    };
    // What was written is announced, also after a write failed.
    auto announce = [&] {
        if (unannounced.empty())
            return;
        library->mutations().announceAdded(unannounced);
        unannounced.clear();
    };
    // The stored files of one hand-over that name songs the library (or this import) has not: the
    // library is asked about their names in one lookup. A library that cannot be read adds nothing
    // more, as a failed write: the journal keeps the files for the next launch.
    auto accept = [&](std::deque<StoredFile>& files) {
        std::vector<QString> names;
        for (StoredFile& file : files) {
            if (!file.filename) {
                ++summary.failedToStore;
                summary.skipped << file.source;
                continue;
            }
            ++summary.stored;
            summary.songIDs.push_back(*file.filename);
            names.push_back(*file.filename);
            if (file.copied)
                copies.push_back(std::move(*file.copied));
        }
        if (names.empty() || !adding)
            return;
        try {
            const std::vector<bool> fresh = known.claim(names);
            std::size_t at = 0;
            for (StoredFile& file : files) {
                if (!file.filename)
                    continue;
                if (fresh[at++])
                    unwritten.push_back(std::move(file.song));
                else
                    ++summary.duplicates;
            }
        } catch (const std::exception& error) {
            summary.failure = QString::fromUtf8(error.what());
            qCWarning(Log::import).noquote() << "The import of" << paths.join(QStringLiteral(", "))
                                             << "stopped: the library's songs cannot be read:" << error.what();
            adding = false;
        }
    };
    AddPacing pacing(AddPacing::Rules{}, AddPacing::Clock::now());
    std::deque<StoredFile> arrived;
    const auto awaited = [&](AddPacing::Clock::time_point now) {
        return std::min(pacing.awaited(unwritten.size() + unannounced.size(), now), pacing.awaitedForStore(unwritten.size()));
    };
    for (auto now = AddPacing::Clock::now(); handOver.take(arrived, awaited(now), pacing.wakeAt(now)); now = AddPacing::Clock::now()) {
        accept(arrived);
        arrived.clear();
        const bool announcing = pacing.due(unwritten.size() + unannounced.size(), AddPacing::Clock::now());
        if (announcing || pacing.storeDue(unwritten.size()))
            write();
        if (announcing) {
            announce();
            pacing.added(AddPacing::Clock::now());
        }
    }
    const std::vector<ExtractionFailure>& unreadable = handOver.ending().failures;
    summary.unreadable = static_cast<int>(unreadable.size());
    for (const ExtractionFailure& failure : unreadable) {
        qCWarning(Log::import).noquote() << "Not imported, cannot be read as audio:" << failure.path;
        summary.skipped << failure.path;
    }
    tidyStaging(*folder);
    write();
    announce();
    if (journalFailed.load() && !summary.failure)
        summary.failure = QStringLiteral("The import journal cannot be written in ") + *folder;
    qCDebug(Log::import) << "Imported" << summary.added << "songs (filtered from" << files.size() << "files)";
    if (adding)
        journal.finish();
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

void LocalFileImporter::organizeLibraryFolder(std::function<void(const OrganizeResult&)> done)
{
    std::weak_ptr<LocalFileImporter> weak = weak_from_this();
    queue_.async([weak, done = std::move(done)] {
        const auto self = weak.lock();
        if (!self)
            return;
        const LibraryFolderOrganizer::Result organized = LibraryFolderOrganizer(self->library_, *self->extractor_).organize();
        if (std::optional<Notice> notice = organized.notice())
            Notices::post(std::move(*notice));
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
    // Heard on the writer's thread: the folder is organised on the importer's queue.
    QObject::connect(
        &VeskKitCore::DefaultsEvents::shared(), &VeskKitCore::DefaultsEvents::changed, &preferencesFollowing_,
        [weak](const VeskKitCore::Defaults::Key& key) {
            if (key.rawValue != QLatin1String(organizeKey) || !organizes())
                return;
            if (const auto self = weak.lock())
                self->organizeLibraryFolder();
        },
        Qt::DirectConnection);
}

void LocalFileImporter::recoverAfterLaunch(SummaryHandler done)
{
    std::weak_ptr<LocalFileImporter> weak = weak_from_this();
    queue_.async([weak, done = std::move(done)] {
        const auto self = weak.lock();
        const std::optional<QString> folder = ImportPaths::libraryFolder();
        if (!self || !folder)
            return;
        LibraryFolderPresence::look(*folder);
        if (!QFileInfo(*folder).isDir())
            return;
        const QString marker = *folder + QStringLiteral("/Your Tolva Folder.txt");
        if (!QFileInfo::exists(marker)) {
            QSaveFile file(marker);
            const bool written = file.open(QIODevice::WriteOnly)
                && file.write(VeskKitCore::localizedString(QStringLiteral("Import.TolvaFolderTXT"), QStringLiteral("Import")).toUtf8()) >= 0
                && file.commit();
            if (!written)
                qCWarning(Log::import).noquote() << "Could not write" << marker << file.errorString();
        }
        const int removed = FileStore(*folder).removeLeftoverPartials();
        if (removed > 0)
            qCDebug(Log::import) << "Removed" << removed << "half-done copies";
        // Files stored by an import that was stopped before it wrote their songs, then what staging holds:
        // one run, one notice.
        Summary summary;
        auto merge = [&summary](const Summary& part) {
            summary.added += part.added;
            summary.found += part.found;
            summary.failure = part.failure ? part.failure : summary.failure;
            summary.listingIncomplete = summary.listingIncomplete || part.listingIncomplete;
            summary.skipped << part.skipped;
        };
        for (const QString& journal : ImportJournal::leftBehind(*folder)) {
            const ImportJournal::Pending pending = ImportJournal::pendingFiles(*folder, journal);
            const Summary part = self->run(pending.files);
            // Kept until every file it names has its song: the next launch tries again.
            if (!pending.complete || !namesEvery(part, *folder, pending.files))
                qCWarning(Log::import).noquote() << "Kept the import journal" << journal << "until all its files are in the library";
            else if (!QFile::remove(journal))
                qCWarning(Log::import).noquote() << "Could not remove an import journal whose files are in the library:" << journal;
            merge(part);
        }
        QStringList staging;
        for (const char* name : {ImportPaths::inboxName, ImportPaths::receivedName}) {
            const QString path = ImportPaths::stagingFolder(*folder, name);
            if (QFileInfo(path).isDir())
                staging << path;
        }
        if (!staging.isEmpty())
            merge(self->run(staging));
        summary.shortfall().post();
        if (done)
            VeskKitCore::onMainQueue([done, summary] { done(summary); });
        handBackFreedMemory();
    });
}

} // namespace Tolva
