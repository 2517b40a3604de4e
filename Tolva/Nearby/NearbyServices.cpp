/*
 * Brings nearby sharing up in stages, each started by the one before: the sharing switch, the
 * device identity, the manager, and last the sync objects, which need profiles read in the
 * background. A member stays null until its stage is reached, so users of the accessors must
 * expect null. The asynchronous steps hold only weak pointers to the services, so if these are
 * destroyed midway the chain simply stops.
 */
#include "Tolva/Nearby/NearbyServices.h"

#include "Tolva/Nearby/AppLibrarySource.h"
#include "Tolva/Nearby/MessageBoxPrompts.h"
#include "Tolva/Nearby/StagingImporter.h"

#include "Platform/Nearby/SleepInhibitor.h"
#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Foundation/SharedContainerDefaults.h"
#include "TolvaCore/Import/FolderSubscriptions.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Library/Export/LocalLibraryManifest.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Nearby/FileServer/FileServerSwitch.h"
#include "TolvaCore/Nearby/Identity/IdentityLoader.h"
#include "TolvaCore/Nearby/Identity/KeychainSecretStore.h"
#include "TolvaCore/Nearby/Transport/MultipeerManager.h"
#include "TolvaCore/Nearby/Transport/PeerName.h"
#include "TolvaCore/Nearby/Trust/IdentifierList.h"
#include "TolvaCore/Nearby/Trust/PeerMenu.h"
#include "TolvaCore/Sync/LibrarySyncSide.h"
#include "TolvaCore/Sync/LibrarySynchronizer.h"
#include "TolvaCore/Sync/NearbySubscribeLink.h"
#include "TolvaCore/Sync/NearbySyncLink.h"
#include "TolvaCore/Sync/SubscribeSessions.h"
#include "TolvaCore/Sync/Subscriptions.h"
#include "TolvaCore/Sync/SyncHandshake.h"
#include "TolvaCore/Sync/SyncProfileStorage.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"

#include <QFileInfo>
#include <QSysInfo>

namespace Tolva {
namespace {

const VeskKitCore::Defaults::Key& portKey()
{
    static const VeskKitCore::Defaults::Key key(QStringLiteral("Nearby Port"));
    return key;
}

QString refusal(Nearby::IdentityErrorCode code)
{
    // There is no default case, so a compiler that checks enum switches can point out a new code.
    // The text after the switch serves creationFailed and any value outside the enum.
    switch (code) {
    case Nearby::IdentityErrorCode::storeUnavailable:
        return QStringLiteral("No Secret Service is running to keep this device's key, so nearby devices are not offered.");
    case Nearby::IdentityErrorCode::damaged:
        return QStringLiteral("This device's stored key cannot be read. Devices that trust this one would no longer recognise it, so it is not replaced.");
    case Nearby::IdentityErrorCode::storeFailed:
        return QStringLiteral("The Secret Service refused to keep this device's key.");
    case Nearby::IdentityErrorCode::creationFailed:
        break;
    }
    return QStringLiteral("A key for this device could not be made.");
}

// This device's sharing identifier, made and kept the first time, so the announcement and every
// manifest name the device alike from launch to launch.
QString keptSharingIdentifier()
{
    // An empty stored value counts as none and is replaced by a new identifier.
    const std::optional<QString> stored = VeskKitCore::Defaults::stringFor(SharedContainerDefaults::sharingIdentifier());
    if (stored && !stored->isEmpty())
        return *stored;
    const QString made = LocalLibraryManifest::sharingIdentifier();
    VeskKitCore::Defaults::setString(made, SharedContainerDefaults::sharingIdentifier());
    return made;
}

} // namespace

std::optional<QString> NearbyServices::songFile(const QUrl& url)
{
    static const QString documents = QStringLiteral("/Tolva/Documents/");
    const std::optional<QString> library = ImportPaths::libraryFolder();
    QString path = url.toLocalFile();
    // With the library at "/home/u/Music", "/Tolva/Documents/Album/01.flac" becomes
    // "/home/u/Music/Album/01.flac". The prefix is cut with its closing slash, so one slash is put
    // back.
    if (library && path.startsWith(documents))
        path = *library + u'/' + path.mid(documents.size());
    // The library is tested first because the later checks dereference it. They look at the
    // rewritten path, so both forms of URL meet the same conditions, and a folder fails as well as
    // a missing file.
    if (!library || !url.isLocalFile() || !QFileInfo(path).isFile() || !ImportPaths::isInside(*library, path) ||
        ImportPaths::isStagingPath(*library, path))
        return std::nullopt;
    return path;
}

quint16 NearbyServices::port()
{
    const qint64 stored = VeskKitCore::Defaults::integerFor(portKey());
    // The range is checked on the 64-bit value before the cast: a stored 70000 gives the default
    // port, where a bare cast would wrap it to 4464.
    return stored > 0 && stored <= 65535 ? static_cast<quint16>(stored) : Multipeer::MultipeerCommunicator::defaultPort;
}

std::shared_ptr<NearbyServices> NearbyServices::start(Parts parts)
{
    return start(std::move(parts), std::make_unique<Nearby::KeychainSecretStore>());
}

std::shared_ptr<NearbyServices> NearbyServices::start(Parts parts, std::unique_ptr<Nearby::SecretStore> store)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The constructor is private, so std::make_shared cannot reach it. Starting is a separate call
    // because begin() uses weak_from_this(), which is still empty while the constructor runs.
    std::shared_ptr<NearbyServices> services(new NearbyServices(std::move(parts)));
    services->begin(std::move(store));
    return services;
}

// Members are initialised in the order the class declares them, so parts_ must stay declared above
// prompts_, which reads the window function from it.
NearbyServices::NearbyServices(Parts parts)
    : parts_(std::move(parts)), events_(std::make_shared<Multipeer::NearbyEvents>()),
      profileEvents_(std::make_shared<Sync::SyncProfileEvents>()),
      prompts_(std::make_shared<MessageBoxPrompts>(parts_.window)), awake_(Nearby::SleepInhibitor::make())
{
}

NearbyServices::~NearbyServices()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The profiles are set only at the end of the start, so before that there is nothing to save.
    if (!profiles_)
        return;
    // Quitting: a profile change still waiting for its debounce is written now.
    try {
        // An exception leaving a destructor would end the program, so a failed save is only
        // logged.
        profiles_->saveNow();
    } catch (const std::exception& error) {
        qCWarning(Log::sync) << "The sync profiles could not be saved at quit:" << error.what();
    }
}

void NearbyServices::begin(std::unique_ptr<Nearby::SecretStore> store)
{
    // The store is kept as a member because the identity may be asked for much later, when the
    // switch is turned on, and is then loaded through a reference to it.
    store_ = std::move(store);
    const VeskKitCore::Defaults::Key enabled(QStringLiteral("Enable Multipeer"));
    // The keyring may ask the user to unlock or make one: only a user who turned sharing on is asked.
    VeskKitCore::DefaultsEvents::follow(
        &sharingSwitch_, {enabled}, [weak = weak_from_this(), enabled](const VeskKitCore::Defaults::Key&) {
            // The callback is given the key and not its value, so the setting is read again here.
            // Turning sharing off does nothing at this point.
            if (const auto self = weak.lock(); self && VeskKitCore::Defaults::boolFor(enabled))
                self->loadIdentity();
        });
    if (VeskKitCore::Defaults::boolFor(enabled))
        loadIdentity();
}

void NearbyServices::loadIdentity()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Asked once a session: a refusal (a cancelled prompt) is not followed by another prompt.
    if (identity_ != Identity::notAsked)
        return;
    // Set before the request, so that a second turn of the switch while the keyring prompt is open
    // returns early, and an answer that came at once would not be overwritten.
    identity_ = Identity::asking;
    Nearby::loadDeviceIdentity(*store_, Multipeer::PeerName::current(), [weak = weak_from_this()](Nearby::IdentityResult result) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (const auto* code = std::get_if<Nearby::IdentityErrorCode>(&result)) {
            self->identity_ = Identity::refused;
            qCWarning(Log::sync).noquote() << "Nearby sharing is off:" << refusal(*code);
            Notices::post({Notice::Kind::requestRefused, QStringLiteral("Nearby sharing is off"), refusal(*code)});
            return;
        }
        // Past the refusal branch the result must hold an identity, as std::get throws otherwise.
        self->identity_ = Identity::loaded;
        self->identityLoaded(std::get<Nearby::DeviceIdentity>(result));
    });
}

// Makes the manager and starts what depends on it. Folders and the file server's address are
// passed as functions, so each is looked up when needed and not fixed at this moment.
void NearbyServices::identityLoaded(const Nearby::DeviceIdentity& identity)
{
    // Every field by name: one left out keeps its default (the opening time above all), where a
    // positional list's `{}` would silently put a zero in its place.
    Multipeer::MultipeerManager::Parts parts{
        .identity = identity,
        .options = {.peerName = Multipeer::PeerName::current(),
                    .uuid = keptSharingIdentifier(),
                    .deviceType = Multipeer::localDeviceType(),
                    .port = port(),
                    .useDiscovery = true},
        .idList = std::shared_ptr<Multipeer::IdentifierList>(Multipeer::IdentifierList::load()),
        .prompts = prompts_,
        .library = std::make_shared<AppLibrarySource>(parts_.library, parts_.images),
        .libraryEvents = Library::eventsOf(parts_.library),
        .importer = std::make_shared<StagingImporter>(parts_.importer),
        .keepAwake = [awake = std::weak_ptr(awake_)]() -> Multipeer::KeepAwakeHold {
            // The inhibitor is held weakly. Once it is gone the caller still gets a non-null
            // token, which keeps nothing awake.
            const auto inhibitor = awake.lock();
            return inhibitor ? inhibitor->hold() : std::make_shared<int>(0);
        },
        .folders = {.staging = []() -> std::optional<QString> {
                        const std::optional<QString> library = ImportPaths::libraryFolder();
                        return library ? std::optional(ImportPaths::stagingFolder(*library, ImportPaths::receivedName))
                                       : std::nullopt;
                    },
                    .music = [] { return ImportPaths::libraryFolder(); }},
        .songFile = &NearbyServices::songFile,
        .fileServerAddress = [server = parts_.fileServer]() -> std::optional<QUrl> {
            const auto running = server.lock();
            return running ? running->address() : std::nullopt;
        },
        .events = events_,
        .images = parts_.images,
    };
    // The manager must be stored before startSync(), whose main-thread step gives up when there is
    // none.
    manager_ = Multipeer::MultipeerManager::make(std::move(parts));
    startSync();
    // The setting is read again because the user may have turned sharing off while the identity
    // was being loaded. The manager and sync are then still made, but discovery is not started
    // here.
    if (VeskKitCore::Defaults::boolFor(VeskKitCore::Defaults::Key(QStringLiteral("Enable Multipeer"))))
        manager_->startDiscovery([](quint16 listening) {
            // Port 0 reports that nothing is listening; any other value needs no notice.
            if (listening == 0)
                Notices::post({Notice::Kind::requestRefused, QStringLiteral("Nearby sharing could not start"),
                               QStringLiteral("No network port could be opened for nearby devices.")});
        });
}

void NearbyServices::startSync()
{
    // The background step is given the events object itself and never locks the services. They are
    // locked only on the main queue, so this chain cannot drop the last reference on another
    // thread, where the destructor's thread check would fail.
    VeskKitCore::inBackground([weak = weak_from_this(), events = profileEvents_] {
        auto profiles = Sync::SyncProfileStorage::open(Sync::SyncProfileStorage::defaultPath(), events);
        VeskKitCore::onMainQueue([weak, profiles = std::move(profiles)] {
            const auto self = weak.lock();
            if (!self || !self->manager_)
                return;
            // From here on the destructor has profiles to save.
            self->profiles_ = profiles;
            const auto link = std::make_shared<Sync::NearbySyncLink>(self->manager_);
            // The synchronizer, the link and the profiles are shared with the handshake below, so
            // that all of them work on the same state.
            self->synchronizer_ =
                Sync::LibrarySynchronizer::make(link, std::make_shared<Sync::LibrarySyncSide>(self->parts_.library, self->parts_.playlists), profiles);
            self->restore_ = std::make_shared<Sync::PeerRestoreLink>(
                std::make_shared<Sync::NearbyRestorePort>(self->manager_, self->parts_.library));
            // The parts are given by position, so their order must match the struct's. The
            // identifier is passed as the same function that filled the manager's uuid, so both
            // name this device alike.
            self->handshake_ = std::make_shared<Sync::SyncHandshake>(
                Sync::SyncHandshake::Parts{link, profiles, self->synchronizer_, &keptSharingIdentifier, self->restore_});
            // The handshake is handed over only when its synchronizer and restore link exist, so
            // no sync message can reach it half built.
            self->manager_->setSyncMessages(self->handshake_);
            const auto library = LibraryHolder::of(self->parts_.library);
            self->subscriptions_ =
                Sync::Subscriptions::ofLibrary(library, std::make_shared<FolderSubscriptions>(library), self->events_);
            // These sessions take the restore link and the subscriptions made above, so both must
            // be built first.
            self->subscribe_ = Sync::SubscribeSessions::make(
                {std::make_shared<Sync::NearbySubscribeLink>(self->manager_, self->restore_), self->subscriptions_,
                 std::make_shared<Sync::LibrarySyncSide>(self->parts_.library, self->parts_.playlists), self->prompts_, self->events_});
            // Runs that are due start last, when everything they were given is in place.
            self->subscribe_->runDue();
        });
    });
}

} // namespace Tolva
