/*
 * Reads songs in a background task and delivers them on the main queue. The task holds the library
 * weakly, so a waiting read does not keep it alive.
 */
#include "Tolva/Common/DroppedSongs.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Context/LibraryError.h"
#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

namespace Tolva::DroppedSongs {

void read(std::weak_ptr<Library> library, std::vector<QString> identifiers, const Background& inBackground,
          QString target, std::function<void(SongList)> then)
{
    // Without identifiers or a receiver there is nothing to do, so no task starts.
    if (identifiers.empty() || !then)
        return;
    inBackground([library = std::move(library), identifiers = std::move(identifiers), target = std::move(target),
                  then = std::move(then)] {
        const auto living = library.lock();
        if (!living)
            return;
        SongList songs;
        try {
            // A checked read: a library that cannot be read must not look like songs deleted meanwhile.
            songs = living->songsWithIdentifiers("droppedSongs", identifiers);
        } catch (const LibraryError&) {
            Notices::post(Notice::Kind::writeFailed, "Notices.WriteFailed", target);
            // Returning here keeps a failed read from reaching the receiver as an empty list.
            return;
        }
        VeskKitCore::onMainQueue([then, songs = std::move(songs)] { then(songs); });
    });
}

} // namespace Tolva::DroppedSongs
