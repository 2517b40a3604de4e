/*
 * Carries a wish to subscribe through to its first run. A paired or trusted device leads straight
 * to the confirming question, a blocked one to nothing, and an unknown one is noted while trust is
 * asked for. Once the request is out a waiting alert stands until the answer closes it; a grant is
 * stored in the background before the run starts on the main thread, and a refusal is shown.
 */
#include "TolvaCore/Sync/SubscribeSessions.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Nearby/Trust/DeviceAlert.h"
#include "TolvaCore/Sync/Subscriptions.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <exception>

// Asking a device for a subscription: trust first where needed, the confirmation, the wait for the
// device's answer, and the run that a grant starts.
namespace Tolva::Sync {

using Multipeer::Peer;
using Record = SyncRelationshipRecord;

// Together with the fingerprint this title picks out the waiting question to dismiss when the
// answer comes.
const QString& SubscribeSessions::waitingTitle()
{
    static const QString title = QStringLiteral("Subscribe.Waiting");
    return title;
}

void SubscribeSessions::subscribe(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    switch (parts_.link->status(peer)) {
    case Multipeer::Status::paired:
    case Multipeer::Status::trusted:
        return askToSubscribe(peer);
    case Multipeer::Status::blocked:
        return;
    case Multipeer::Status::none:
        break;
    }
    // Trust first, with the code both screens show: the request follows once the user agreed.
    awaitingTrust_.insert(peer.fingerprint, peer);
    // The device is noted before trust is asked for, so that the check set up in observe() finds
    // it waiting when its status changes; that check sends the request without a second question.
    parts_.link->trust(peer);
}

void SubscribeSessions::askToSubscribe(const Peer& peer)
{
    Multipeer::AlertDefinition alert = Multipeer::deviceAlert(Multipeer::DeviceRequest::subscribe, peer);
    alert.primaryActions = [weak = weak_from_this(), peer] {
        if (const auto self = weak.lock())
            self->requestSubscription(peer);
    };
    present(std::move(alert));
}

void SubscribeSessions::requestSubscription(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Shared by the waiting alert and the answer's callback, both of which may run after this
    // function has returned. The alert's primary action means to stop waiting, so it sets the
    // flag.
    auto cancelled = std::make_shared<bool>(false);
    Multipeer::AlertDefinition waiting = Multipeer::deviceAlert(Multipeer::DeviceRequest::subscribeWaiting, peer);
    waiting.primaryActions = [cancelled] { *cancelled = true; };
    present(std::move(waiting));
    qCDebug(Log::sync).noquote() << "Sending subscribe request to" << peer.displayName;
    parts_.link->requestSubscribe(peer, [weak = weak_from_this(), cancelled, peer](bool granted) {
        const auto self = weak.lock();
        // A grant after the user stopped waiting is not recorded.
        if (!self || *cancelled)
            return;
        if (const auto prompts = self->parts_.prompts.lock())
            prompts->dismissQuestion(waitingTitle(), peer.fingerprint);
        if (granted)
            return self->granted(peer);
        self->present(Multipeer::deviceAlert(Multipeer::DeviceRequest::subscribeDeclined, peer));
    });
}

void SubscribeSessions::granted(const Peer& peer)
{
    VeskKitCore::inBackground([weak = weak_from_this(), subscriptions = parts_.subscriptions, peer] {
        std::optional<Record> saved;
        try {
            saved = subscriptions->save(peer);
        } catch (const std::exception& error) {
            qCWarning(Log::sync) << "Failed to save subscribe relationship:" << error.what();
            Notices::post(
                {Notice::Kind::writeFailed,
                 VeskKitCore::localizedString(QStringLiteral("Subscribe.SaveFailed"), QStringLiteral("Multipeer"))
                     .arg(peer.displayName),
                 QString::fromUtf8(error.what())});
        }
        // Without a stored record there is nothing to run; after an exception the notice above is
        // all the user gets.
        if (!saved)
            return;
        VeskKitCore::onMainQueue([weak, relationship = *saved, peer] {
            if (const auto self = weak.lock())
                self->run(relationship, peer);
        });
    });
}

} // namespace Tolva::Sync
