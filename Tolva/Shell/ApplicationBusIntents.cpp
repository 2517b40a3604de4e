/*
 * Answers the play and lookup calls of the bus object by three routes. Short actions go through
 * perform, at once on the calling thread. Name lookups go through lookUp, which queries the
 * library on a queue and replies from there. Playing something by name goes through findThenPlay,
 * which searches on that same queue and returns to the main thread to play. While no actions are
 * set, each route ends in notReady.
 */
#include "Tolva/Shell/ApplicationBus.h"

#include "Platform/Bus/BusArgumentLimits.h"

#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Shell/Intents/IntentActions.h"
#include "TolvaCore/Shell/Intents/IntentEntities.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QPointer>

#include <QDBusMessage>

namespace Tolva {

namespace {

// Works for any list whose entries have an id, and keeps their order.
template <class Entities>
QStringList identifiers(const Entities& entities)
{
    QStringList list;
    for (const auto& entity : entities)
        list << entity.id;
    return list;
}

} // namespace

void ApplicationBus::notReady()
{
    if (calledFromDBus())
        sendErrorReply(QStringLiteral("org.tolva.Tolva.Error.NotReady"), QStringLiteral("Tolva is still starting."));
}

// Runs the action before returning, so an error reply still belongs to the current call. Only an
// IntentError is turned into a reply; other exceptions pass through to the caller.
bool ApplicationBus::perform(const std::function<void(IntentActions&)>& action)
{
    if (!intents_) {
        notReady();
        return false;
    }
    try {
        action(*intents_);
        return true;
    } catch (const IntentError& error) {
        if (calledFromDBus())
            sendErrorReply(error.busErrorName(), error.message());
        return false;
    }
}

template <class Lookup>
QStringList ApplicationBus::lookUp(const Lookup& lookup)
{
    auto library = intents_ ? intents_->library() : nullptr;
    // Covers both cases: no actions yet, and actions that have no library.
    if (!library) {
        notReady();
        return {};
    }
    // A direct call has no reply to delay, so it waits for the query and gets the list as the
    // return value.
    if (!calledFromDBus())
        return identifiers(lookup(*library));
    // A lookup reads the database: the reply is sent from the lookup queue so the GUI thread never waits.
    setDelayedReply(true);
    // message() and connection() are valid only during the call, so they are copied now, on the
    // calling thread. this is not captured, which keeps the job free of the object's members.
    lookupQueue().async([lookup, library = std::move(library), call = message(), bus = connection()]() mutable {
        QDBusMessage reply;
        try {
            reply = call.createReply(QVariant(identifiers(lookup(*library))));
        } catch (const std::exception& error) {
            // Without this reply the caller would wait until its own timeout, since the automatic
            // one was switched off.
            reply = call.createErrorReply(QDBusError::Failed, QString::fromUtf8(error.what()));
        }
        bus.send(reply);
    });
    // Not sent to the caller: setDelayedReply makes Qt ignore the return value.
    return {};
}

// Finding reads the library, so a call from the bus finds on the lookup queue and plays on the main
// thread; its reply (or its not-found error) is sent when that is done.
template <class Find>
void ApplicationBus::findThenPlay(const Find& find)
{
    if (!intents_) {
        notReady();
        return;
    }
    if (!calledFromDBus()) {
        // Here perform also catches a failed find, so Activate follows only if something was found
        // and played.
        if (perform([&](IntentActions& actions) { actions.play(find(actions)); }))
            Activate();
        return;
    }
    setDelayedReply(true);
    // The object may be destroyed while the search is under way. The pointer is tested only on the
    // main thread, where it is used.
    QPointer<ApplicationBus> self(this);
    // intents is a shared copy, so the actions outlive a replacement by setIntentActions or the
    // end of this object.
    lookupQueue().async([self, find, intents = intents_, call = message(), bus = connection()]() mutable {
        try {
            auto found = find(*intents);
            VeskKitCore::onMainQueue([self, intents, found = std::move(found), call, bus]() mutable {
                // Play, activate, reply, in this order: a caller that gets its answer knows
                // playback was already requested.
                intents->play(found);
                if (self)
                    self->Activate();
                bus.send(call.createReply());
            });
        } catch (const IntentError& error) {
            // Caught ahead of std::exception so that the specific error name reaches the caller
            // instead of the general Failed.
            bus.send(call.createErrorReply(error.busErrorName(), error.message()));
        } catch (const std::exception& error) {
            bus.send(call.createErrorReply(QDBusError::Failed, QString::fromUtf8(error.what())));
        }
    });
}

// Created on first use and without a lock, hence main thread only. Lookups and searches share this
// one queue.
VeskKitCore::SerialQueue& ApplicationBus::lookupQueue()
{
    if (!lookups_)
        lookups_ = std::make_unique<VeskKitCore::SerialQueue>(QStringLiteral("tolva.bus.lookups"));
    return *lookups_;
}

void ApplicationBus::ShuffleAllSongs()
{
    // After a failure the window stays where it is; perform has already answered with the error.
    if (perform([](IntentActions& actions) { actions.shuffleAllSongs(); }))
        Activate();
}

void ApplicationBus::PlayPause()
{
    // The result is not needed: the window is not brought forward either way.
    perform([](IntentActions& actions) { actions.playPause(); });
}

void ApplicationBus::PlayAlbum(const QString& album)
{
    // Refused before anything is queued, so an oversized text costs no search.
    if (refuses(BusArgumentLimits::refusalForTexts({album}, 1)))
        return;
    // The text is captured by value because the search runs after this slot has returned.
    findThenPlay([album](const IntentActions& actions) { return actions.findAlbum(album); });
}

void ApplicationBus::PlayArtist(const QString& artist)
{
    if (refuses(BusArgumentLimits::refusalForTexts({artist}, 1)))
        return;
    findThenPlay([artist](const IntentActions& actions) { return actions.findArtist(artist); });
}

void ApplicationBus::PlayPlaylist(const QString& playlist)
{
    if (refuses(BusArgumentLimits::refusalForTexts({playlist}, 1)))
        return;
    findThenPlay([playlist](const IntentActions& actions) { return actions.findPlaylist(playlist); });
}

void ApplicationBus::SkipTrack()
{
    perform([](IntentActions& actions) { actions.skipTrack(); });
}

void ApplicationBus::LikeCurrentSong()
{
    perform([](IntentActions& actions) { actions.likeCurrentSong(); });
}

QStringList ApplicationBus::Albums(const QStringList& ids)
{
    // After a refusal the error has been sent, and Qt ignores the empty list. A list of names has
    // its own limit, while a search passes 1 for its single text.
    if (refuses(BusArgumentLimits::refusalForTexts(ids, BusArgumentLimits::namedItems)))
        return {};
    // The lambda names no member, so [=] copies only ids. Using a member here would carry this
    // onto the lookup thread.
    return lookUp([=](Library& library) { return IntentQueries::albumsFor(library, ids); });
}

QStringList ApplicationBus::SearchAlbums(const QString& text)
{
    if (refuses(BusArgumentLimits::refusalForTexts({text}, 1)))
        return {};
    return lookUp([=](Library& library) { return IntentQueries::albumsMatching(library, text); });
}

QStringList ApplicationBus::SuggestedAlbums()
{
    // Takes no input, so there is nothing to refuse and nothing to capture.
    return lookUp([](Library& library) { return IntentQueries::suggestedAlbums(library); });
}

QStringList ApplicationBus::Artists(const QStringList& names)
{
    if (refuses(BusArgumentLimits::refusalForTexts(names, BusArgumentLimits::namedItems)))
        return {};
    return lookUp([=](Library& library) { return IntentQueries::artistsFor(library, names); });
}

QStringList ApplicationBus::SearchArtists(const QString& text)
{
    if (refuses(BusArgumentLimits::refusalForTexts({text}, 1)))
        return {};
    return lookUp([=](Library& library) { return IntentQueries::artistsMatching(library, text); });
}

QStringList ApplicationBus::SuggestedArtists()
{
    return lookUp([](Library& library) { return IntentQueries::suggestedArtists(library); });
}

QStringList ApplicationBus::Playlists(const QStringList& names)
{
    if (refuses(BusArgumentLimits::refusalForTexts(names, BusArgumentLimits::namedItems)))
        return {};
    // names is copied into the job, as the bus call's own arguments are gone by the time it runs.
    return lookUp([=](Library& library) { return IntentQueries::playlistsFor(library, names); });
}

QStringList ApplicationBus::SearchPlaylists(const QString& text)
{
    if (refuses(BusArgumentLimits::refusalForTexts({text}, 1)))
        return {};
    return lookUp([=](Library& library) { return IntentQueries::playlistsMatching(library, text); });
}

QStringList ApplicationBus::SuggestedPlaylists()
{
    return lookUp([](Library& library) { return IntentQueries::suggestedPlaylists(library); });
}

} // namespace Tolva
