#include "TolvaCore/Sync/NearbySyncLink.h"

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Context/LibraryError.h"
#include "TolvaCore/Library/Export/LibraryJSONWriter.h"
#include "TolvaCore/Library/Export/LibraryWirePayload.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Nearby/Files/MultipeerFileSender.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaCore/Nearby/Trust/DeviceAlert.h"
#include "TolvaCore/Nearby/Trust/MultipeerAuthorizationManager.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <exception>

namespace Tolva::Sync {

using Multipeer::Peer;

NearbySyncLink::NearbySyncLink(std::weak_ptr<Multipeer::MultipeerManager> manager) : manager_(std::move(manager)) {}

bool NearbySyncLink::maySync(const Peer& peer)
{
    const auto manager = manager_.lock();
    return manager && manager->authorization().authorizeSync(peer).kind == Multipeer::AuthorizationDecision::Kind::granted;
}

bool NearbySyncLink::mayRestore(const Peer& peer)
{
    const auto manager = manager_.lock();
    if (!manager || !manager->authorization().admit(peer))
        return false;
    const Multipeer::Status status = manager->status(peer);
    return status == Multipeer::Status::paired || status == Multipeer::Status::trusted;
}

void NearbySyncLink::requestManifest(const Peer& peer, ManifestDone done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (const auto manager = manager_.lock())
        manager->requestManifest(peer, std::move(done));
}

void NearbySyncLink::requestLibrary(const Peer& peer, LibraryDone done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto manager = manager_.lock();
    if (!manager)
        return;
    // A single read, not a browse: the device's page may be browsing it, and leaving a browse of the run's
    // own would end the page's too (the page would stop following the device, its card tell it offline).
    // The read tells the device it was left once answered, unless the page still browses it.
    manager->readLibraryOnce(peer, [done = std::move(done)](std::optional<QByteArray> payload,
                                                           Multipeer::MultipeerWorker::Refusal refusal) {
        if (!payload)
            return done(nullptr, refusal == Multipeer::MultipeerWorker::Refusal::declined);
        VeskKitCore::inBackground([done, payload = std::move(*payload)] {
            std::shared_ptr<const PortableLibrary> library;
            try {
                library = LibraryWirePayload::decode(payload).portableLibrary();
            } catch (const std::exception& error) {
                qCInfo(Log::sync) << "A device's library did not read:" << error.what();
            }
            VeskKitCore::onMainQueue([done, library] { done(library, false); });
        });
    });
}

// A read under way cannot be taken back; its late answer finds the run gone and is dropped there.
void NearbySyncLink::abandonRequests(const Peer&) {}

void NearbySyncLink::requestFiles(const QList<QUrl>& files, const Peer& peer)
{
    if (const auto manager = manager_.lock())
        manager->requestFiles(files, peer);
}

void NearbySyncLink::pushFiles(const QList<QUrl>& files, const Peer& peer)
{
    if (const auto manager = manager_.lock())
        manager->fileSender().announcePush(files, peer, Multipeer::MessageKind::incomingFiles);
}

void NearbySyncLink::send(Multipeer::MessageKind kind, const Peer& peer, const std::optional<QString>& argument)
{
    if (const auto manager = manager_.lock())
        manager->send(kind, peer, argument);
}

void NearbySyncLink::report(const SyncReport& report)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto manager = manager_.lock();
    if (!manager)
        return;
    if (report.type == SyncReport::Type::status) {
        qCDebug(Log::sync).noquote() << report.status;
        manager->updateLastSyncStatus(report.status);
        lastStatus_ = report.status;
        return;
    }
    manager->updateSyncPhase(rawValue(report.phase), report.detail);
    // A run changes the library while the user may be elsewhere: its end is told in the window, with the
    // last thing it said (the time it took, or why it stopped).
    if (report.phase != SyncPhase::complete && report.phase != SyncPhase::failed)
        return;
    const QString title = report.phase == SyncPhase::complete ? QStringLiteral("Sync.Phase.Complete.Title")
                                                              : QStringLiteral("Sync.Phase.Failed.Title");
    Notices::post(
        {Notice::Kind::syncReport, VeskKitCore::localizedString(title, QStringLiteral("Multipeer")), lastStatus_});
}

NearbyRestorePort::NearbyRestorePort(std::weak_ptr<Multipeer::MultipeerManager> manager, std::weak_ptr<Library> library)
    : manager_(std::move(manager)), library_(std::move(library))
{
}

Multipeer::Status NearbyRestorePort::status(const Peer& peer)
{
    const auto manager = manager_.lock();
    return manager ? manager->status(peer) : Multipeer::Status::none;
}

void NearbyRestorePort::send(Multipeer::MessageKind kind, const Peer& peer, const std::optional<QString>& argument)
{
    if (const auto manager = manager_.lock())
        manager->send(kind, peer, argument);
}

void NearbyRestorePort::sendData(const QByteArray& frame, const Peer& peer)
{
    if (const auto manager = manager_.lock())
        manager->sendData(frame, peer);
}

void NearbyRestorePort::askUserState(const Peer& peer, UserStateCategories categories, std::function<void(bool)> answer)
{
    const auto manager = manager_.lock();
    if (!manager)
        return answer(false);
    // Keys, as the prompts look them up; the categories asked for fill the message.
    const QString table = QStringLiteral("Multipeer");
    QStringList lines;
    if (categories.favorites)
        lines << VeskKitCore::localizedString(QStringLiteral("Multipeer.Ask.RestoreUserState.Favorites"), table);
    if (categories.playHistory)
        lines << VeskKitCore::localizedString(QStringLiteral("Multipeer.Ask.RestoreUserState.PlayHistory"), table);
    Multipeer::AlertDefinition alert = Multipeer::deviceAlert(Multipeer::DeviceRequest::restoreUserState, peer);
    alert.messageArguments = {lines.join(QLatin1Char('\n'))};
    alert.primaryActions = [answer] { answer(true); };
    alert.cancelActions = [answer] { answer(false); };
    manager->ask(std::move(alert));
}

QByteArray NearbyRestorePort::libraryText(bool withUserState)
{
    const auto library = library_.lock();
    if (!library)
        throw LibraryError::databaseUnavailable(QStringLiteral("restore"));
    return library->jsonWriter().writeLibraryJSON(withUserState);
}

} // namespace Tolva::Sync
