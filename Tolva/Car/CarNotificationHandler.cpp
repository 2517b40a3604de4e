/*
 * Ties settings, library, player and queue events to the reactions for as long as the handler is
 * started. The connections hang on receiver_, so dropping it in stop() ends them together. A
 * reaction already posted to the main queue can still be waiting then, which is why later() gives
 * each one a token that stop() drops as well.
 */
#include "Tolva/Car/CarNotificationHandler.h"

#include "TolvaCore/Library/Changes/LibraryEvents.h"
#include "TolvaCore/Playback/Player/PlayerEvents.h"
#include "TolvaCore/Playback/Queue/QueueEvents.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <memory>

namespace Tolva::Car {

void CarNotificationHandler::start()
{
    if (isActive())
        return;
    receiver_ = std::make_unique<QObject>();
    VeskKitCore::DefaultsEvents::follow(receiver_.get(), {DefaultsKey::librarySectionOrder()},
                                        [this](const VeskKitCore::Defaults::Key&) {
                                            if (reactions_.sectionOrderChanged)
                                                reactions_.sectionOrderChanged();
                                        });
    // The sources are guarded pointers: one that was destroyed before start() reads as null and is
    // not followed.
    if (library_) {
        QObject::connect(library_, &LibraryEvents::changed, receiver_.get(), later(&reactions_.libraryDidUpdate));
        QObject::connect(library_, &LibraryEvents::playlistsChanged, receiver_.get(),
                         [hop = later(&reactions_.smartPlaylistsDidUpdate)](bool fromSmartPlaylists) {
                             // Playlist changes from any other source are dropped here.
                             if (fromSmartPlaylists)
                                 hop();
                         });
    }
    if (player_)
        QObject::connect(player_, &PlayerEvents::stateChanged, receiver_.get(),
                         later(&reactions_.playerStateDidChange));
    if (queue_) {
        QObject::connect(queue_, &QueueEvents::currentItemChanged, receiver_.get(),
                         later(&reactions_.currentItemDidChange));
        QObject::connect(queue_, &QueueEvents::modesChanged, receiver_.get(), later(&reactions_.queueModesDidChange));
    }
}

std::function<void()> CarNotificationHandler::later(const std::function<void()>* reaction)
{
    // The reaction hops to the GUI thread; the token it holds ends with stop(), so a hop landing
    // after it does nothing.
    auto alive = std::make_shared<bool>(true);
    // The handler keeps the only lasting strong reference; the closures hold weak ones, so
    // clearing the list disarms them.
    tokens_.push_back(alive);
    return [reaction, weak = std::weak_ptr<bool>(alive)] {
        VeskKitCore::onMainQueue([reaction, weak] {
            // The token must be tested first: the reaction pointer leads into this handler, and
            // the tokens go when the handler does. A reaction that was not set is skipped.
            if (weak.lock() && *reaction)
                (*reaction)();
        });
    };
}

} // namespace Tolva::Car
