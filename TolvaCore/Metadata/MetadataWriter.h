#pragma once

#include "TolvaCore/Metadata/MetadataEdit.h"
#include "TolvaCore/Metadata/MetadataFields.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"
#include "VeskKitCore/Error.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <vector>

namespace Tolva {

enum class MetadataWriteErrorCode {
    notFound,      // no file at the path
    stagingFailed, // the copy beside the file could not be made
    tagWriteFailed, // TagLib could not open or save the copy
    artworkWriteFailed, // the copy's picture could not be removed or added (its format holds none)
    replaceFailed, // the copy could not take the file's place
};
using MetadataWriteError = VeskKitCore::ErrorOf<MetadataWriteErrorCode>;

// Rewrites the tags of audio files. Every write is staged: the file is copied beside itself, the copy
// is written and then renamed over the original in one step, so a failed write leaves the file as it
// was, byte for byte, and a player reading the file keeps the data it opened.
//
// The launch makes the program's one (CoreServices::metadataWriter, which the importer refreshes from);
// a part that queues a rewrite holds the writer in the queued work, so it outlives the rewrite.
//
// Threads: the operations run on their caller's thread; callers that rewrite in the background use
// fileRewriteQueue() so that their rewrites never overlap.
class MetadataWriter {
public:
    // Called with the path after every successful write (the program re-extracts the file there).
    using CacheRefresher = std::function<void(const QString& path)>;

    static VeskKitCore::SerialQueue& fileRewriteQueue();

    void setCacheRefresher(CacheRefresher refresher);

    // Sets the tags and removes the named properties in one staged write. An empty request touches
    // nothing. Throws MetadataWriteError.
    void writeTags(const QVariantMap& tags, const QString& path, const QStringList& removals = {});
    // The edit's tags, removals and picture in one staged write: the file takes all of it or none.
    // Throws MetadataWriteError.
    void writeEdit(const MetadataEdit& edit, const QString& path);
    // The items' tag dictionary (no per-song handling). Throws MetadataWriteError.
    void write(const std::vector<Metadata::Item>& items, const QString& path);

private:
    std::mutex mutex_;
    CacheRefresher refresher_;
};

} // namespace Tolva
