/*
 * Answers the play queue's requests for songs and references from the library its holder has at
 * that moment. Each method asks the holder anew and keeps no library of its own, so a library
 * loaded or replaced later is used from the next call on. References go through the library's
 * reference manager, identifiers and counts through its lookups.
 */
#include "TolvaCore/Playback/Queue/QueueSongSource.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/References/SongRefManager.h"

namespace Tolva {

namespace {
class LibrarySongSource final : public QueueSongSource {
public:
    explicit LibrarySongSource(std::shared_ptr<const LibraryHolder> library) : library_(std::move(library)) {}

    // Without a library the entry is still made, registered nowhere, and resolves to nothing.
    SongRefPtr ref(const SongPtr& song) override
    {
        // The result stays in a local so that the check and the use concern the same library, even
        // if the holder changes in between.
        auto library = library_->library();
        return library ? library->songRefs()->ref(song) : SongRef::describing(song);
    }
    SongPtr song(const SongRefPtr& ref) override
    {
        auto library = library_->library();
        return library ? library->songRefs()->song(ref) : nullptr;
    }
    SongPtr songForId(const QString& identifier) override
    {
        // No library gives the same null as an absent song would need, so the caller has one case
        // to handle.
        auto library = library_->library();
        return library ? library->lookups().songForId(identifier) : nullptr;
    }
    SongList songsForIds(const std::vector<QString>& identifiers) override
    {
        auto library = library_->library();
        return library ? library->lookups().songsForIds(identifiers) : SongList{};
    }
    qint64 shuffleableSongCount() override
    {
        auto library = library_->library();
        return library ? library->lookups().shuffleableSongCount() : 0;
    }

private:
    std::shared_ptr<const LibraryHolder> library_;
};
} // namespace

std::shared_ptr<QueueSongSource> QueueSongSource::library(std::shared_ptr<const LibraryHolder> library)
{
    return std::make_shared<LibrarySongSource>(std::move(library));
}

} // namespace Tolva
