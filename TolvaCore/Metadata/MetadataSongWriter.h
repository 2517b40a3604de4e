#pragma once

#include "TolvaCore/Metadata/MetadataEdit.h"
#include "TolvaCore/Metadata/MetadataWriter.h"

#include "TolvaModel/Entities/EntityPointers.h"

#include <functional>
#include <memory>
#include <vector>

namespace Tolva {

class Library;

struct SongWriteFailure {
    SongPtr song;
    MetadataWriteErrorCode code;
};

// Gives a song the values an edit asks for (no file is touched). Unknown numbers are 0 on songs.
void applyMetadataEdit(const MetadataEdit& edit, Song& song);

// The editor's save for library songs. Each song's file is rewritten first, on the file-rewrite queue;
// only a song whose file took the edit (or a system-library song, which has none) then gets its new
// values, its sync field stamps and its stored row, and the library's `changed` follows the store.
// A song whose write failed keeps its values and is reported to the completion, on the main queue; a
// store that failed after the files took the edit is reported as the library's write failure.
class MetadataSongWriter {
public:
    using Completion = std::function<void(std::vector<SongWriteFailure> failures)>;

    // `writer` (not none) rewrites the files; the queued rewrites hold it, so it outlives them.
    MetadataSongWriter(std::weak_ptr<Library> library, std::shared_ptr<MetadataWriter> writer);

    // Main thread; returns at once. `extraTags` go into each file beside the items (a measured peak
    // beside its gain).
    void write(const std::vector<Metadata::Item>& items, const SongList& songs, Completion completion,
               const QVariantMap& extraTags = {});

private:
    std::weak_ptr<Library> library_;
    std::shared_ptr<MetadataWriter> writer_;
};

} // namespace Tolva
