#pragma once

#include "TolvaCore/Sync/PeerRestoreLink.h"
#include "TolvaCore/Sync/SyncPorts.h"

#include <memory>

namespace Tolva {
class Library;
}
namespace Tolva::Multipeer {
class MultipeerManager;
}

namespace Tolva::Sync {

// The nearby-device manager as a run's link: the sync right from its authorisation, the manifest and
// library requests, the file requests and pushes, and the sync status it keeps for the screens. The
// library's text is read on the background queue. The end of a run, complete or failed, is also posted
// to the window's notices. Main thread; holds the manager weakly, so a run
// whose transport went finds every request unanswered and fails by its time-out.
class NearbySyncLink final : public SyncPeerLink, public std::enable_shared_from_this<NearbySyncLink> {
public:
    explicit NearbySyncLink(std::weak_ptr<Multipeer::MultipeerManager> manager);

    bool maySync(const Multipeer::Peer& peer) override;
    bool mayRestore(const Multipeer::Peer& peer) override;
    void requestManifest(const Multipeer::Peer& peer, ManifestDone done) override;
    void requestLibrary(const Multipeer::Peer& peer, LibraryDone done) override;
    void abandonRequests(const Multipeer::Peer& peer) override;
    void requestFiles(const QList<QUrl>& files, const Multipeer::Peer& peer) override;
    void pushFiles(const QList<QUrl>& files, const Multipeer::Peer& peer) override;
    void send(Multipeer::MessageKind kind, const Multipeer::Peer& peer, const std::optional<QString>& argument) override;
    void report(const SyncReport& report) override;

private:
    std::weak_ptr<Multipeer::MultipeerManager> manager_;
    QString lastStatus_;                  // the detail of the notice a run's end posts
};

// The manager and the library as restoring over the link needs them: the trust status, messages,
// frames, the question to the user and the library's text. Holds both weakly.
class NearbyRestorePort final : public RestoreLinkPort {
public:
    NearbyRestorePort(std::weak_ptr<Multipeer::MultipeerManager> manager, std::weak_ptr<Library> library);

    Multipeer::Status status(const Multipeer::Peer& peer) override;
    void send(Multipeer::MessageKind kind, const Multipeer::Peer& peer, const std::optional<QString>& argument) override;
    void sendData(const QByteArray& frame, const Multipeer::Peer& peer) override;
    void askUserState(const Multipeer::Peer& peer, UserStateCategories categories, std::function<void(bool)> answer) override;
    QByteArray libraryText(bool withUserState) override;

private:
    std::weak_ptr<Multipeer::MultipeerManager> manager_;
    std::weak_ptr<Library> library_;
};

} // namespace Tolva::Sync
