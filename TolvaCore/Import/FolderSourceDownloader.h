#pragma once

#include "TolvaCore/Import/FolderPullEvents.h"
#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Library/Presentation/FolderNode.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace Tolva {

class Library;
class LocalFileImporter;

// Copies chosen audio files out of a folder source into ".tolva-received" and hands each one to the
// importer's streaming road. Copies run one batch after another on "tolva.import.folderSourcePulls"; a copy
// that comes out shorter than its source is discarded, never imported. The progress counters live on
// the main thread, and its events are told there.
class FolderSourceDownloader : public std::enable_shared_from_this<FolderSourceDownloader> {
public:
    // `library`: where a subscribed source's files are noted as its deliveries.
    FolderSourceDownloader(std::weak_ptr<LocalFileImporter> importer, std::weak_ptr<Library> library);
    ~FolderSourceDownloader();

    // Any thread. `completion` runs on the main queue once the batch is done.
    void pull(const QStringList& files, const std::optional<FolderSource>& source, std::function<void()> completion = {});
    // As pull, then stores the source's last absorption time.
    void pullAndMarkAbsorbed(const QStringList& files, const std::optional<FolderSource>& source);

    // Main thread.
    bool isPulling() const { return activeBatches_ > 0; }
    // The pulls' start, progress and end. Lives as long as the downloader.
    FolderPullEvents& events() const { return *events_; }
    void drain() { queue_.drain(); }

private:
    void stageFiles(const QStringList& files, const std::optional<FolderSource>& source, std::function<void()> completion);
    void beginBatch(int fileCount);
    void fileFinished();
    void endBatch(int fileCount, int processed);

    std::weak_ptr<LocalFileImporter> importer_;
    std::weak_ptr<Library> library_;
    VeskKitCore::SerialQueue queue_;
    // Main thread only.
    int activeBatches_ = 0;
    int fileCount_ = 0;
    int filesDone_ = 0;
    int lastReportedPercent_ = -1;
    std::unique_ptr<FolderPullEvents> events_ = std::make_unique<FolderPullEvents>();
};

// Trees of folders and songs of a folder on disk, for browsing a folder source.
namespace FolderSourceTreeBuilder {
// `depth` levels are listed; deeper folders are present but not loaded.
FolderNode build(const QString& root, const QString& name, int depth);
SongPtr song(const QString& file);
} // namespace FolderSourceTreeBuilder

} // namespace Tolva
