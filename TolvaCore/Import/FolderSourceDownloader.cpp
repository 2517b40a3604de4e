/*
 * Copies batches of files into the staging folder on a serial queue and hands each copy to the
 * importer, while the main thread counts the progress. A pull posts beginBatch to the main queue
 * and stageFiles to its own queue; stageFiles then posts fileFinished for each file and endBatch
 * last. The counters need no lock because they are touched on the main thread alone, and
 * overlapping batches add to the same counters until the last one ends. The tree builder below is
 * independent of this: it lists a folder down to a given depth and makes songs from file names.
 */
#include "TolvaCore/Import/FolderSourceDownloader.h"

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/FileStore.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Import/ImportShortfall.h"
#include "TolvaCore/Import/LocalFileImporter.h"
#include "TolvaCore/Import/PulledFiles.h"
#include "TolvaCore/Import/SyncRecords.h"
#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace Tolva {

namespace {

// Looks up the "subscribe" relationship of the source in the library's database. None when there
// is no source, no library or database, or no such relationship; a failed read gives none as well,
// so that it does not stop the pull.
std::optional<QString> subscriptionKey(const std::shared_ptr<Library>& library, const std::optional<FolderSource>& source)
{
    if (!source)
        return std::nullopt;
    const std::shared_ptr<LibraryDatabase> database = library ? library->database() : nullptr;
    if (!database)
        return std::nullopt;
    try {
        if (const auto relationship = SyncRecords::relationship(*database, QStringLiteral("subscribe"), QStringLiteral("folder"), source->sourceKey()))
            return relationship->sourceKey;
    } catch (const std::exception& error) {
        // The files still come in, as the user's own: neither checked against nor noted for the source.
        qCWarning(Log::import).noquote() << "The subscription of" << source->displayName << "cannot be read; its files come in unsubscribed:"
                                         << error.what();
    }
    return std::nullopt;
}

} // namespace

FolderSourceDownloader::FolderSourceDownloader(std::weak_ptr<LocalFileImporter> importer, std::weak_ptr<Library> library)
    : importer_(std::move(importer)), library_(std::move(library)), queue_(QStringLiteral("tolva.import.folderSourcePulls"))
{
}

FolderSourceDownloader::~FolderSourceDownloader()
{
    // The weak pointers held by queued batches no longer lock at this point, so a batch that has
    // not begun does nothing.
    queue_.drain();
}

void FolderSourceDownloader::pull(const QStringList& files, const std::optional<FolderSource>& source,
                                  std::function<void()> completion)
{
    // With nothing to do, no batch is begun and no event is told, but the completion still runs,
    // and on the main queue as it would after a real batch.
    if (files.isEmpty() || !ImportPaths::libraryFolder()) {
        if (completion)
            VeskKitCore::onMainQueue(std::move(completion));
        return;
    }
    // The downloader must be owned by a shared_ptr: without one this pointer is empty and the
    // blocks below do nothing.
    std::weak_ptr<FolderSourceDownloader> weak = weak_from_this();
    const int count = static_cast<int>(files.size());
    // Posted before the copying is queued, so that the batch is in the counters before its first
    // file is reported done.
    VeskKitCore::onMainQueue([weak, count] {
        if (const auto self = weak.lock())
            self->beginBatch(count);
    });
    queue_.async([weak, files, source, completion = std::move(completion)]() mutable {
        if (const auto self = weak.lock())
            self->stageFiles(files, source, std::move(completion));
    });
}

void FolderSourceDownloader::pullAndMarkAbsorbed(const QStringList& files, const std::optional<FolderSource>& source)
{
    pull(files, source, [source] {
        if (!source)
            return;
        FolderSource absorbed = *source;
        absorbed.lastAbsorbedAt = QDateTime::currentDateTimeUtc();
        // Changes only a source that is still stored: one removed while its files were being
        // copied is not brought back.
        FolderSourceStore::update(absorbed);
    });
}

void FolderSourceDownloader::stageFiles(const QStringList& files, const std::optional<FolderSource>& source,
                                        std::function<void()> completion)
{
    TOLVA_ASSERT_ON(queue_);
    const std::optional<QString> key = subscriptionKey(library_.lock(), source);
    // Resolving renews a stale bookmark; a source that cannot be reached still lets readable files through,
    // without a record of where under it they lay.
    const QString root = source ? QFileInfo(source->resolvedPath().value_or(QString())).canonicalFilePath() : QString();
    const std::shared_ptr<LocalFileImporter> importer = importer_.lock();
    const std::optional<QString> folder = ImportPaths::libraryFolder();
    std::weak_ptr<FolderSourceDownloader> weak = weak_from_this();
    int processed = 0;
    if (importer && folder) {
        // The hold is taken before the first copy lands in the folder and released after the last
        // file is handed over. Both calls belong to the same branch, so every hold made here has
        // its release.
        importer->holdReceivedFolder();
        const QString staging = ImportPaths::stagingFolder(*folder, ImportPaths::receivedName);
        QDir().mkpath(staging);
        // One notice for the pull, once its last file is imported or skipped.
        auto shortfall = std::make_shared<ImportShortfallReport>();
        const FileStore store(*folder);
        for (const QString& file : files) {
            if (store.holds(ImportPaths::resolved(file))) {
                // A source that holds the library folder: what lies there is the library's already.
                qCDebug(Log::import) << "Not pulled, already in the library folder:" << file;
            } else if (const QString destination = FileStore::uniqueDestination(staging + u'/' + QFileInfo(file).fileName());
                       QFileInfo(file).isReadable() && FileStore::copyVerified(file, destination)) {
                // The copy was checked as long as its source: its size is the source file's.
                const std::optional<PulledFile> origin =
                    source ? PulledFile::of(source->sourceKey(), root, file, QFileInfo(destination).size()) : std::nullopt;
                // Each callback owns a share of the report, which therefore outlives this method
                // and lasts until the last delivery callback is gone.
                importer->importReceivedFile(
                    destination, key,
                    [shortfall, file](LocalFileImporter::Delivery delivery) {
                        if (delivery == LocalFileImporter::Delivery::skipped)
                            shortfall->skip(file);
                    },
                    origin);
            } else {
                qCWarning(Log::import).noquote() << "Could not copy" << file << "from its folder source";
                shortfall->skip(file);
            }
            // Files skipped or already in the library count too, otherwise the fraction would
            // never reach 1. What is counted is the copying and handing over, not the import
            // itself.
            ++processed;
            VeskKitCore::onMainQueue([weak] {
                if (const auto self = weak.lock())
                    self->fileFinished();
            });
        }
        importer->releaseReceivedFolder();
        importer->finishStreamingImportIfIdle();
    }
    const int count = static_cast<int>(files.size());
    VeskKitCore::onMainQueue([weak, count, processed, completion = std::move(completion)] {
        // The batch is counted out before the completion runs, so a completion that asks isPulling
        // no longer finds this batch in it.
        if (const auto self = weak.lock())
            self->endBatch(count, processed);
        if (completion)
            completion();
    });
}

void FolderSourceDownloader::beginBatch(int fileCount)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Only the first of overlapping batches resets the counters and tells the start; a later one
    // just adds its files to the total.
    if (activeBatches_ == 0) {
        fileCount_ = 0;
        filesDone_ = 0;
        // No real percentage is -1, so the first finished file is reported even when it rounds
        // down to 0, as 1 of 1000 does.
        lastReportedPercent_ = -1;
        emit events_->pullStarted();
    }
    ++activeBatches_;
    fileCount_ += fileCount;
}

void FolderSourceDownloader::fileFinished()
{
    TOLVA_ASSERT_MAIN_THREAD();
    ++filesDone_;
    if (fileCount_ <= 0)
        return;
    const double overall = static_cast<double>(filesDone_) / fileCount_;
    const int percent = static_cast<int>(overall * 100);
    // Compared for difference, not growth, since the share can fall when a batch joins: 5 of 10
    // files is 50 percent, and with 10 more files the next one makes 6 of 20, or 30.
    if (percent != lastReportedPercent_) {
        lastReportedPercent_ = percent;
        emit events_->pullProgressed(overall);
    }
}

void FolderSourceDownloader::endBatch(int fileCount, int processed)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Counts files the loop never reached, which happens when the importer or the library folder
    // is gone: processed is then 0 and the whole batch is taken as done. Without this, another
    // batch still running could not bring the fraction to 1.
    filesDone_ += fileCount - processed;
    if (--activeBatches_ <= 0) {
        activeBatches_ = 0;
        emit events_->pullFinished();
    }
}

namespace FolderSourceTreeBuilder {

namespace {

// Lists one folder and calls itself for each subfolder with one level less. `path` is relative to
// the root, which has an empty one. With depth 2 and a folder "Rock/Live", the root and "Rock" are
// listed, while "Live" appears under "Rock" with isLoaded false.
FolderNode node(const QString& folder, const QString& name, const QString& path, int depth)
{
    FolderNode result;
    result.name = name;
    result.path = path;
    if (depth < 1) {
        result.isLoaded = false;
        return result;
    }
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                             QDir::Name);
    for (const QFileInfo& entry : entries) {
        // isDir is also true for a symbolic link to a folder, so a link back to a parent is
        // entered again; the depth is what ends such a loop.
        if (entry.isDir()) {
            if (entry.isHidden())
                continue;
            const QString childPath = path.isEmpty() ? entry.fileName() : path + u'/' + entry.fileName();
            result.subfolders.push_back(node(entry.absoluteFilePath(), entry.fileName(), childPath, depth - 1));
            continue;
        }
        // A placeholder is judged by the name of the file it stands for and listed under that
        // file's path; any other entry stands for itself.
        const QString target = AudioFiles::placeholderTarget(entry.absoluteFilePath()).value_or(entry.absoluteFilePath());
        if (AudioFiles::isAudioFileName(QFileInfo(target).fileName()))
            result.directSongs.push_back(song(target));
    }
    return result;
}

} // namespace

FolderNode build(const QString& root, const QString& name, int depth)
{
    return node(root, name, QString(), depth);
}

SongPtr song(const QString& file)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(file);
    // The title comes from the name alone, up to its last dot: "02 Intro.v2.flac" becomes "02
    // Intro.v2". The file is not opened for it.
    parameters.title = QFileInfo(file).completeBaseName();
    return ArchivableSong::make(parameters, std::nullopt, false);
}

} // namespace FolderSourceTreeBuilder
} // namespace Tolva
