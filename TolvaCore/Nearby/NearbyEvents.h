#pragma once

#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <initializer_list>
#include <memory>

namespace Tolva::Multipeer {

// What the nearby layer tells the rest of the program, each emitted once where the change is stored. It
// lives on the main thread and the nearby parts emit there; a part working off it (a subscription's
// write) hops to the main thread through a weak handle first. A receiver connects with a context object of its own, so the
// connection ends with it; with its context on the main thread, a signal from another thread reaches it
// queued, which is its one hop.
class NearbyEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // Devices came onto or left the list of those in reach.
    void peerListChanged();
    // A device's standing here changed (paired, trusted, blocked or let go), or a subscription to a source
    // was saved, removed or ran.
    void peerStatusChanged();
    // The device whose library is open here went away.
    void browsedPeerLost();
    // What the sync debug header shows changed.
    void syncDebugInfoChanged();
    // Files from a device: begun, under way (0 to 1, at the pace a screen redraws) and ended, however
    // they ended.
    void receivingFilesStarted();
    void receivingFilesProgressed(double fraction);
    void receivingFilesStopped();
    // This user's own pair request was answered, or will not go.
    void pairRequestResolved(QString fingerprint, Tolva::Multipeer::PairRequestOutcome outcome);
};

// Emits `signal` of the events on the main thread: at once when called there, else on the main thread's
// next turn while they still live. Any thread.
inline void emitOnMain(std::weak_ptr<NearbyEvents> events, void (NearbyEvents::*signal)())
{
    const auto emitNow = [events = std::move(events), signal] {
        if (const auto living = events.lock())
            emit(living.get()->*signal)();
    };
    if (VeskKitCore::isMainThread())
        emitNow();
    else
        VeskKitCore::onMainQueue(emitNow);
}

// Runs `work` on the main thread's turn after each of the changes told, while `context` lives: what
// changed is read once its emitter has finished. None: nothing is followed.
template <class Work>
void followNextTurn(NearbyEvents* events, std::initializer_list<void (NearbyEvents::*)()> changes, QObject* context, Work work)
{
    if (!events)
        return;
    for (const auto change : changes)
        QObject::connect(events, change, context, [guard = QPointer<QObject>(context), work] {
            VeskKitCore::onMainQueue([guard, work] {
                if (guard)
                    work();
            });
        });
}

} // namespace Tolva::Multipeer
