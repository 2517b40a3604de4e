/*
 * Connects the flag sync to the library. Flag rows are read from the database off the main thread,
 * while received changes go through the song setters on the main thread, and restamp then records
 * each change's own time and device on the database queue. The library is held weakly and locked
 * again in each call, so once it is gone a call answers with nothing or does nothing.
 */
#include "TolvaCore/Sync/FlagMirrorLibrary.h"

#include "TolvaCore/Library/Changes/LibraryMirror.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibraryLookups.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaModel/Entities/Song.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QHash>

namespace Tolva::Sync {

namespace {

class LibraryFlagMirror final : public FlagMirrorLibrary {
public:
    explicit LibraryFlagMirror(std::weak_ptr<Library> library) : library_(std::move(library)) {}

    std::optional<std::vector<FlagSyncRow>> flagRows() override
    {
        TOLVA_ASSERT_OFF_MAIN_THREAD();
        const std::shared_ptr<Library> library = library_.lock();
        // No value means the rows cannot be read now, which a caller can tell apart from an empty
        // list.
        if (!library || library->isAwaitingRestoreRestart())
            return std::nullopt;
        const std::shared_ptr<LibraryDatabase> database = library->database();
        if (!database)
            return std::nullopt;
        return database->fieldVersions().flagSyncRows();
    }

    LibraryEvents* libraryEvents() override
    {
        TOLVA_ASSERT_MAIN_THREAD();
        return Library::eventsOf(library_);
    }

    std::vector<FlagSyncMerge::Change> applyChanges(const std::vector<FlagSyncMerge::Change>& chunk) override
    {
        TOLVA_ASSERT_MAIN_THREAD();
        const std::shared_ptr<Library> library = library_.lock();
        if (!library)
            return {};
        std::vector<QString> identifiers;
        identifiers.reserve(chunk.size());
        for (const FlagSyncMerge::Change& change : chunk)
            identifiers.push_back(change.songID);
        QHash<QString, SongPtr> songs;
        for (const SongPtr& song : library->lookups().songsForIds(identifiers))
            if (!songs.contains(song->identifier())) // the first of a repeated identifier stays
                songs.insert(song->identifier(), song);
        std::vector<FlagSyncMerge::Change> applied;
        for (const FlagSyncMerge::Change& change : chunk) {
            // A change for a song the library does not hold is skipped and left out of the result:
            // of three changes with one unknown song, two come back.
            const SongPtr song = songs.value(change.songID);
            if (!song)
                continue;
            // The flag sync must hear of the value, time and device before the setter below runs,
            // so that it already expects the change when the song takes it.
            if (const auto& flagSync = library->neighbours().flagCloudSync)
                flagSync->expectReceivedValue(change.songID, rawValue(change.flag), change.decision.at, change.decision.deviceID);
            switch (change.flag) {
            case SyncedSongFlag::isFavorite:
                song->setFavorite(change.decision.value);
                break;
            case SyncedSongFlag::isHidden:
                song->setHidden(change.decision.value);
                break;
            case SyncedSongFlag::skipWhenShuffling:
                song->setSkipWhenShuffling(change.decision.value);
                break;
            }
            // Reached whether or not the setter altered anything, so a flag that already had the
            // received value counts as applied too.
            applied.push_back(change);
        }
        return applied;
    }

    void restamp(const std::vector<FlagSyncMerge::Change>& applied) override
    {
        TOLVA_ASSERT_MAIN_THREAD();
        const std::shared_ptr<Library> library = library_.lock();
        if (!library || applied.empty())
            return;
        // The job captures its own copy of the list, so it does not depend on the caller's vector
        // still existing when it runs.
        library->mirror().performOnDatabaseQueue(QStringLiteral("flag sync restamp"), [applied](LibraryDatabase& database) {
            for (const FlagSyncMerge::Change& change : applied)
                database.fieldVersions().recordFieldVersions(change.songID, {rawValue(change.flag)}, change.decision.at,
                                                             change.decision.deviceID);
        });
    }

private:
    std::weak_ptr<Library> library_;
};

} // namespace

std::shared_ptr<FlagMirrorLibrary> makeLibraryFlagMirror(std::weak_ptr<Library> library)
{
    return std::make_shared<LibraryFlagMirror>(std::move(library));
}

} // namespace Tolva::Sync
