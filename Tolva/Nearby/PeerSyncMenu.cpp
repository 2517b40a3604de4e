/*
 * Builds a device's sync menu and carries out what is picked in it. entries() reads the stored
 * profile to tick and enable its items, whose handlers call syncNow() or choose(). choose() makes
 * a profile and passes it to commit(), which shares it at once or, for a mirror of the device,
 * only after a preview and a confirmation alert. Closures carry copies of the weak parts and lock
 * them when they run, so an open menu or alert keeps none of the sync parts alive.
 */
#include "Tolva/Nearby/PeerSyncMenu.h"

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"
#include "TolvaCore/Sync/LibrarySynchronizer.h"
#include "TolvaCore/Sync/SyncHandshake.h"
#include "TolvaCore/Sync/SyncProfileStorage.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Graphics/MenuItem.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva::PeerSyncMenu {

using Sync::SyncMode;
using Sync::SyncProfile;

namespace {

QString text(const QString& key, const QString& table = QStringLiteral("Multipeer"))
{
    return VeskKitCore::localizedString(key, table);
}

std::shared_ptr<VeskKitCore::MenuItem> item(const QString& title, const QString& symbol, const Parts& parts, bool selected,
                                            std::function<void()> run, std::vector<VeskKitCore::MenuElement::Attribute> attributes = {})
{
    // The icon function is tested before it is called, as calling an empty std::function throws.
    auto made = VeskKitCore::MenuItem::make(title, parts.icon && !symbol.isEmpty() ? parts.icon(symbol) : QIcon(),
                                            [run = std::move(run)](VeskKitCore::MenuItem&) { run(); }, std::move(attributes));
    made->isSelected = selected;
    return made;
}

// The device is the source of a one-way profile in every choice made here: this library is the one kept
// in step with it.
SyncProfile chosen(const Multipeer::Peer& peer, SyncMode mode, const std::optional<SyncProfile>& stored)
{
    const QDateTime now = VeskKitCore::Clock::current().now();
    // A stored profile is carried over, so whatever isn't set below keeps its value; only a device
    // without one gets a new id and the whole library as its scope. The source is overwritten in
    // either case, so a one-way profile that had this library as its source turns round.
    SyncProfile profile = stored ? *stored
                                 : SyncProfile::create(QUuid::createUuid(), peer.uuid, peer.displayName, mode,
                                                       Sync::SyncSourceScope::library(), peer.uuid, false, now);
    profile.mode = mode;
    profile.sourcePeerUUID = peer.uuid;
    profile.peerDisplayName = peer.displayName;
    profile.lastModified = now;
    return profile;
}

void share(const Parts& parts, const SyncProfile& profile, const Multipeer::Peer& peer)
{
    if (const auto handshake = parts.handshake.lock())
        handshake->shareProfile(profile, peer);
}

using Done = std::function<void(bool kept)>;

// Lets callers leave out the callback, which is empty by default in commit().
void tell(const Done& done, bool kept)
{
    if (done)
        done(kept);
}

// Asks the user about a mirror and shares the profile only from the destructive button. The
// buttons run after this function has returned, so they hold copies of all they need.
void confirmMirror(const Parts& parts, const SyncProfile& profile, const Multipeer::Peer& peer, qint64 lacking,
                   const Done& done)
{
    AlertDescription alert;
    alert.title = text(QStringLiteral("SyncMenu.Mirror.Confirm.Title.Formatted")).arg(peer.displayName);
    // Each arg() fills the lowest-numbered marker left, so the translated text has to use %1 for
    // the count and %2 for the device's name.
    alert.message = text(QStringLiteral("SyncMenu.Mirror.Confirm.Message.Formatted")).arg(lacking).arg(peer.displayName);
    alert.buttons = {{text(QStringLiteral("Cancel"), QStringLiteral("Localizable")),
                      AlertDescription::Button::Style::cancel, [done] { tell(done, false); }},
                     {text(QStringLiteral("SetUpSync.Mode.Mirror")), AlertDescription::Button::Style::destructive,
                      [parts, profile, peer, done] {
                          share(parts, profile, peer);
                          tell(done, true);
                      }}};
    // Without a presenter nobody can agree, so the mirror counts as declined.
    if (const auto alerts = parts.alerts.lock())
        alerts->presentOnTop(alert);
    else
        tell(done, false);
}

void mirrorUnavailable(const Multipeer::Peer& peer, const QString& why)
{
    Notices::post({Notice::Kind::requestRefused, text(QStringLiteral("SyncMenu.Mirror.Unavailable.Formatted")).arg(peer.displayName), why});
}

void busy()
{
    Notices::post({Notice::Kind::requestRefused, text(QStringLiteral("SyncMenu.Busy")), {}});
}

} // namespace

VeskKitCore::Menu::Children entries(const Multipeer::Peer& peer, const Parts& parts)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto profiles = parts.profiles.lock();
    const auto synchronizer = parts.synchronizer.lock();
    // The handshake isn't used here, but the items' handlers need it, so no menu is offered
    // without it.
    if (!profiles || !synchronizer || parts.handshake.expired())
        return {};
    const std::optional<SyncProfile> profile = profiles->profileFor(peer.uuid);
    const auto is = [&](SyncMode mode) {
        // Two-way has no direction, so the mode alone decides. A one-way mode must also have the
        // device as its source: a stored mirror whose source is this library ticks nothing.
        return profile && profile->mode == mode && (mode == SyncMode::bidirectionalAdd || profile->sourcePeerUUID == peer.uuid);
    };
    // Copies the peer and the parts, because the item is picked long after this function's
    // references are gone.
    const auto choice = [&](SyncMode mode) { return [peer, parts, mode] { choose(peer, mode, parts); }; };

    std::vector<VeskKitCore::MenuElement::Attribute> syncNowState;
    // Settled when the menu is built. A run that begins while it is open is caught by the busy
    // answer in syncNow().
    if (!profile || synchronizer->isRunning())
        syncNowState.push_back(VeskKitCore::MenuElement::Attribute::disabled);
    VeskKitCore::Menu::Children children;
    children.push_back(item(text(QStringLiteral("SetUpSync.Header.SyncNow")), QStringLiteral("arrow.triangle.2.circlepath"), parts, false,
                            [peer, parts] { syncNow(peer, parts); }, std::move(syncNowState)));
    children.push_back(VeskKitCore::Menu::make(
        {}, {item(text(QStringLiteral("SetUpSync.Direction.TwoWay")), {}, parts, is(SyncMode::bidirectionalAdd), choice(SyncMode::bidirectionalAdd))},
        {}, {VeskKitCore::MenuElement::Attribute::displayInline}));
    children.push_back(VeskKitCore::Menu::make(
        text(QStringLiteral("SyncMenu.OneWay.Formatted")).arg(peer.displayName),
        {item(text(QStringLiteral("SetUpSync.Mode.AddOnly")), {}, parts, is(SyncMode::addOnly), choice(SyncMode::addOnly)),
         item(text(QStringLiteral("SetUpSync.Mode.Mirror")), {}, parts, is(SyncMode::mirror), choice(SyncMode::mirror))},
        {}, {VeskKitCore::MenuElement::Attribute::displayInline}));
    return children;
}

void syncNow(const Multipeer::Peer& peer, const Parts& parts)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto handshake = parts.handshake.lock();
    if (!handshake)
        return;
    switch (handshake->syncNow(peer)) {
    case Sync::SyncHandshake::SyncNow::asked:
        Notices::post({Notice::Kind::syncReport, text(QStringLiteral("SyncMenu.Asked.Formatted")).arg(peer.displayName), {}});
        break;
    case Sync::SyncHandshake::SyncNow::busy:
        busy();
        break;
    // A run tells how it ended; a refusal was told by the handshake.
    case Sync::SyncHandshake::SyncNow::running:
    case Sync::SyncHandshake::SyncNow::noProfile:
    case Sync::SyncHandshake::SyncNow::notPaired:
        break;
    }
}

void choose(const Multipeer::Peer& peer, SyncMode mode, const Parts& parts)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto profiles = parts.profiles.lock();
    if (!profiles)
        return;
    // The profile is read when the item is picked, not when the menu was built, so a change made
    // in between is kept.
    commit(peer, chosen(peer, mode, profiles->profileFor(peer.uuid)), parts);
}

void commit(const Multipeer::Peer& peer, const SyncProfile& profile, const Parts& parts,
            std::function<void(bool kept)> done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto synchronizer = parts.synchronizer.lock();
    if (!synchronizer || parts.profiles.expired())
        return;
    // Only a mirror of the device trashes songs here; one of this library trashes on the device.
    if (profile.mode != SyncMode::mirror || profile.sourcePeerUUID != peer.uuid) {
        // No songs of this library are at stake, so there is nothing to preview or confirm.
        share(parts, profile, peer);
        return tell(done, true);
    }
    // The count is this library against the device's as they are now, worked out as a run would.
    const Sync::SyncRequest request{Sync::SyncRequest::Kind::profile, false, profile, {}};
    // The callback holds its own copy of the profile, so what the user agrees to is what was
    // previewed, even if the stored one changes meanwhile.
    const auto start = synchronizer->preview(
        peer, request, [parts, profile, peer, done](std::optional<Sync::SyncPlan> plan, const QString& failure) {
            // No plan means the preview failed; the failure text becomes the detail of the notice.
            if (!plan) {
                mirrorUnavailable(peer, failure);
                return tell(done, false);
            }
            confirmMirror(parts, profile, peer, plan->lacking, done);
        });
    if (start == Sync::LibrarySynchronizer::Start::busy)
        busy();
    else if (start == Sync::LibrarySynchronizer::Start::notPaired)
        mirrorUnavailable(peer, text(QStringLiteral("SyncMenu.Mirror.NotPaired.Formatted")).arg(peer.displayName));
    // Once a preview has started, its callback or the alert tells the outcome; telling it here as
    // well would answer twice.
    if (start != Sync::LibrarySynchronizer::Start::started)
        tell(done, false);
}

} // namespace Tolva::PeerSyncMenu
