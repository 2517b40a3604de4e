/*
 * Wires playback into the program in two steps: a factory that gives the library its play queue,
 * then, once the library exists, the player with its tracker and desktop controls. The second step
 * takes the queue from the library, so player and library share one Queue object.
 */
#include "TolvaCore/Playback/PlaybackLaunch.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Neighbours/LibraryNeighbours.h"
#include "TolvaCore/Playback/Queue/QueueSongSource.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Remote/NowPlayingCenter.h"
#include "TolvaCore/Playback/Tracking/PlayTracker.h"

#include "VeskKitCore/Logging/LogCategories.h"

#include <QCoreApplication>

namespace Tolva::PlaybackLaunch {

void addQueueFactory(LibraryNeighbourFactories& neighbours, const std::shared_ptr<const LibraryHolder>& library)
{
    // The lambda owns a share of the holder, which therefore lives at least as long as the
    // factory.
    neighbours.queue = [library](LibraryEvents& events, SongRefEvents& references) {
        return std::static_pointer_cast<PlayQueueing>(Queue::create(
            Queue::Options{QueueSongSource::library(library), QueueFile::defaultPath(), true, &events, &references}));
    };
}

PlaybackServices deliverPlayer(Library& library, std::shared_ptr<AlertPresenting> alerts, std::shared_ptr<MetadataWriter> writer)
{
    PlaybackServices services;
    auto* queue = dynamic_cast<Queue*>(library.queue().get());
    // The cast gives null when the library's queue is of another kind; the player then gets a
    // queue of its own, made from the song source alone.
    std::shared_ptr<Queue> shared = queue ? queue->shared_from_this()
                                           : Queue::create(Queue::Options{QueueSongSource::library(LibraryHolder::of(library.weak_from_this()))});
    services.player = HybridPlayer::create(
        HybridPlayer::Options{shared, Platform::makeSdlAudioOutput(), true, library.weak_from_this(), std::move(alerts), std::move(writer)});
    if (!services.player->hasOutput())
        qCWarning(Log::playback).noquote() << QStringLiteral("[Playback] No sound: ") + services.player->lastError();
    services.tracker = PlayTracker::create(services.player);
    services.nowPlaying = NowPlayingCenter::create(services.player);
    // A change made just before quitting still reaches the queue file and the remembered position: the
    // end of the program waits here for the file's queue.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [weakQueue = std::weak_ptr<Queue>(shared), weakPlayer = std::weak_ptr<HybridPlayer>(services.player)] {
                         // The connection holds only weak pointers, so it keeps neither object
                         // alive; whichever is already gone is skipped.
                         if (auto player = weakPlayer.lock())
                             player->savePlaybackTime();
                         if (auto queue = weakQueue.lock())
                             queue->saveNow();
                     });
    return services;
}

} // namespace Tolva::PlaybackLaunch
