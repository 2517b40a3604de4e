#pragma once

#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Import/SyncRecords.h"

#include "VeskKitCore/Graphics/Menu.h"

#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace Tolva {

class FolderSubscriptionSessions;

// A connected folder's own actions, after the caller's: with nearby sync on, subscribing to the folder
// (or syncing a subscribed one now) through `subscriptions`, then an inline group with the folder's
// removal, which asks first.
// GUI thread; the subscription is read beforehand, off it.
namespace FolderSourceMenu {

// Nearby sync is on: "Enable Multipeer" is on and this build is of level 5 or later.
bool nearbySyncEnabled();

VeskKitCore::Menu::Children connectionMenu(const FolderSource& source, bool nearbySync,
                                           const std::optional<SyncRecords::Relationship>& subscription,
                                           std::weak_ptr<Library> library, std::weak_ptr<FolderSubscriptionSessions> subscriptions,
                                           VeskKitCore::Menu::Children leading, QWidget* presenter, std::function<void()> removed);

// Asks whether to remove the folder (its songs stay); once confirmed removes it, ends its subscription in
// `library` (telling `subscriptions`) and calls `removed`. The question, open.
QMessageBox* confirmRemoval(const FolderSource& source, bool subscribed, std::weak_ptr<Library> library,
                            std::weak_ptr<FolderSubscriptionSessions> subscriptions, QWidget* presenter, std::function<void()> removed);

} // namespace FolderSourceMenu
} // namespace Tolva
