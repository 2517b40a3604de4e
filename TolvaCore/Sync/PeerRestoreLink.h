#pragma once

#include "TolvaCore/Library/Export/PortableLibrary.h"
#include "TolvaCore/Nearby/Messages/TextMessage.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"
#include "TolvaCore/Sync/PeerFrames.h"

#include <QByteArray>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace Tolva::Sync {

// What restoring and subscribing over the link need of the transport and of this library. Main thread,
// except `libraryText`.
class RestoreLinkPort {
public:
    virtual ~RestoreLinkPort() = default;
    virtual Multipeer::Status status(const Multipeer::Peer& peer) = 0;
    virtual void send(Multipeer::MessageKind kind, const Multipeer::Peer& peer,
                      const std::optional<QString>& argument = std::nullopt) = 0;
    virtual void sendData(const QByteArray& frame, const Multipeer::Peer& peer) = 0;
    // Asks this device's user whether the device may have the categories; `answer` on the main thread.
    virtual void askUserState(const Multipeer::Peer& peer, UserStateCategories categories, std::function<void(bool)> answer) = 0;
    // This library's text, with the user state or without; off the main thread; throws when it cannot
    // be built.
    virtual QByteArray libraryText(bool withUserState) = 0;
};

// Restore and subscribe over the nearby link, both halves. Asking: permission, the standard snapshot,
// the user state and a subscription each leave one completion per device, which its answer, its
// departure or nothing ends (answers nobody asked for are dropped undecoded). Answering: the snapshot
// and the user state go only to a paired or trusted device; the user state only after this device's
// user allows it, and carrying only the categories asked for and allowed. Main thread; frames are
// built and read on the background queue.
class PeerRestoreLink : public std::enable_shared_from_this<PeerRestoreLink> {
public:
    using Granted = std::function<void(bool granted)>;
    using LibraryDone = std::function<void(std::shared_ptr<const PortableLibrary>)>;
    using UserStateDone = std::function<void(std::shared_ptr<const PortableLibrary>, bool declined)>;

    explicit PeerRestoreLink(std::shared_ptr<RestoreLinkPort> port);

    void requestRestore(const Multipeer::Peer& peer, Granted done);
    void requestSnapshot(const Multipeer::Peer& peer, LibraryDone done);
    void requestUserState(const Multipeer::Peer& peer, UserStateCategories categories, UserStateDone done);
    void requestSubscribe(const Multipeer::Peer& peer, Granted done);

    // A message of restore or subscribe; answers whether it was one.
    bool message(const Multipeer::Peer& peer, const Multipeer::TextMessage& message);
    // A restore snapshot or user-state frame; answers whether it was one.
    bool frame(const Multipeer::Peer& peer, Multipeer::MessageClass kind, const QByteArray& bytes);
    void peerDisconnected(const Multipeer::Peer& peer);

private:
    bool mayRestore(const Multipeer::Peer& peer);
    void sendFrame(const Multipeer::Peer& peer, std::optional<UserStateCategories> userState);
    void readFrame(const QByteArray& bytes, PeerFrameKind kind, std::function<void(std::shared_ptr<const PortableLibrary>)> done);

    std::shared_ptr<RestoreLinkPort> port_;
    // By the device's fingerprint.
    QHash<QString, Granted> restores_;
    QHash<QString, Granted> subscribes_;
    QHash<QString, LibraryDone> snapshots_;
    QHash<QString, UserStateDone> userStates_;
};

} // namespace Tolva::Sync
