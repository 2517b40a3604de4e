#pragma once

#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaCore/Nearby/Trust/IdentifierList.h"

#include "FakeLibrarySource.h"
#include "FileFakes.h"
#include "NearbyDevice.h"

#include <QTemporaryDir>
#include <QUuid>

namespace NearbyTest {

// A whole device behind its manager, on loopback without DNS-SD, with a library folder of its own whose
// received files go to a recording importer; its user accepts every prompt.
struct ManagedDevice {
    explicit ManagedDevice(const QString& name, std::function<std::optional<QUrl>()> fileServer = {})
    {
        Tolva::Multipeer::MultipeerManager::Parts parts;
        parts.identity = identity;
        parts.options = {name, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("Desktop"), 0, false,
                         slowMachineTimeout, [this] { return std::optional<QString>(staging()); }};
        parts.idList = list;
        parts.prompts = user;
        parts.library = library;
        parts.libraryEvents = &libraryEvents;
        parts.importer = importer;
        parts.keepAwake = awake.maker();
        parts.folders = {[this] { return std::optional<QString>(staging()); }, [this] { return std::optional<QString>(musicFolder()); }};
        parts.songFile = [music = musicFolder()](const QUrl& url) -> std::optional<QString> {
            const QString path = url.toLocalFile();
            if (!url.isLocalFile() || !QFileInfo(path).isFile() || !Tolva::ImportPaths::isInside(music, path))
                return std::nullopt;
            return path;
        };
        parts.fileServerAddress = std::move(fileServer);
        manager = Tolva::Multipeer::MultipeerManager::make(std::move(parts));
        quint16 listening = 0;
        manager->startDiscovery([&](quint16 p) { listening = p; });
        TestSupport::processEventsUntil([&] { return listening != 0; }, slowMachineTimeout);
        port = listening;
    }

    std::optional<Tolva::Multipeer::Peer> peer(const ManagedDevice& other) const
    {
        for (const Tolva::Multipeer::Peer& p : manager->discoveredPeers()) {
            if (p.fingerprint == other.identity.fingerprint)
                return p;
        }
        return std::nullopt;
    }

    QString musicFolder() const { return folder.path() + QStringLiteral("/Music"); }
    QString staging() const { return musicFolder() + QStringLiteral("/.tolva-received"); }
    // A song file of this library, as its URL.
    QUrl song(const QString& relative, const QByteArray& bytes) const
    {
        writeBytes(musicFolder() + u'/' + relative, bytes);
        return QUrl::fromLocalFile(musicFolder() + u'/' + relative);
    }

    QTemporaryDir folder;
    Tolva::Nearby::DeviceIdentity identity = Tolva::Nearby::makeDeviceIdentity(QStringLiteral("device"));
    std::shared_ptr<Tolva::Multipeer::IdentifierList> list = std::make_shared<Tolva::Multipeer::IdentifierList>();
    std::shared_ptr<AnsweringUser> user = std::make_shared<AnsweringUser>();
    std::shared_ptr<FakeLibrary> library = std::make_shared<FakeLibrary>();
    std::shared_ptr<RecordingImporter> importer = std::make_shared<RecordingImporter>();
    AwakeCounter awake;
    Tolva::LibraryEvents libraryEvents; // the library's changes, as the device's library tells them
    std::shared_ptr<Tolva::Multipeer::MultipeerManager> manager;
    quint16 port = 0;
};

// `here` reaches `there` by address until both list each other: `there` as `here` sees it, or none.
inline std::optional<Tolva::Multipeer::Peer> meet(ManagedDevice& here, const ManagedDevice& there)
{
    here.manager->addPeer({QStringLiteral("127.0.0.1"), there.port});
    TestSupport::processEventsUntil([&] { return here.peer(there) && there.peer(here); }, slowMachineTimeout);
    return here.peer(there);
}

// `here` pairs with `there` (`peer`, as `here` sees it); true once both hold the other as paired.
inline bool pair(ManagedDevice& here, const ManagedDevice& there, const Tolva::Multipeer::Peer& peer)
{
    here.manager->pair(peer);
    return TestSupport::processEventsUntil(
        [&] {
            return here.list->status(there.identity.fingerprint) == Tolva::Multipeer::Status::paired
                   && there.list->status(here.identity.fingerprint) == Tolva::Multipeer::Status::paired;
        },
        slowMachineTimeout);
}

} // namespace NearbyTest
