/*
 * Builds the menu entries for subscribing to a nearby device or syncing the subscription that
 * already exists. entries() looks the subscription up once and chooses between the two sets, and
 * item() turns each choice into a menu item with a localized title and an optional icon. The
 * actions run long after the list is built, so each captures copies of its data, and the sync
 * actions lock the sessions again when chosen.
 */
#include "Tolva/Sync/SubscriptionMenu.h"

#include "TolvaCore/Nearby/Trust/Multipeer.h"
#include "TolvaCore/Sync/SubscribeSessions.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Graphics/MenuItem.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

namespace Tolva::SubscriptionMenu {

namespace {

std::shared_ptr<VeskKitCore::MenuItem> item(const char* key, const char* symbol, const Parts& parts,
                                            std::function<void()> run,
                                            std::vector<VeskKitCore::MenuElement::Attribute> attributes = {})
{
    return VeskKitCore::MenuItem::make(
        VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Multipeer")),
        parts.icon ? parts.icon(QString::fromLatin1(symbol)) : QIcon(),
        [run = std::move(run)](VeskKitCore::MenuItem&) { run(); }, std::move(attributes));
}

} // namespace

VeskKitCore::Menu::Children entries(const Multipeer::Peer& peer, const Parts& parts)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto sessions = parts.sessions.lock();
    if (!sessions)
        return {};
    const std::optional<SyncRelationshipRecord> subscription = sessions->subscriptionFor(peer.uuid);
    VeskKitCore::Menu::Children children;
    if (!subscription) {
        // A device without this support gets an empty list here, not a disabled entry.
        if (peer.supportsSyncV2)
            children.push_back(
                item("Subscribe.Menu.SubscribeAsking", "plus.circle", parts, [weak = parts.sessions, peer] {
                    if (const auto living = weak.lock())
                        living->subscribe(peer);
                }));
        return children;
    }
    // Read once while the list is built, so a run that starts later shows only in entries built
    // after it.
    std::vector<VeskKitCore::MenuElement::Attribute> running;
    if (sessions->isRunning(subscription->sourceKey))
        running.push_back(VeskKitCore::MenuElement::Attribute::disabled);
    // The record is copied into the action because `subscription` is a local that is gone when the
    // user picks the entry.
    children.push_back(item(
        "Subscribe.Menu.SyncNow", "arrow.down.circle", parts,
        [weak = parts.sessions, relationship = *subscription] {
            if (const auto living = weak.lock())
                living->syncNow(relationship);
        },
        std::move(running)));
    if (parts.openDetail)
        children.push_back(item("Subscribe.Menu.Details", "gearshape", parts,
                                [open = parts.openDetail, relationship = *subscription] { open(relationship); }));
    return children;
}

} // namespace Tolva::SubscriptionMenu
