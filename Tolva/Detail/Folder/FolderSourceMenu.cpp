/*
 * Builds the menu entries for one connected folder and runs the question that precedes its
 * removal. connectionMenu() puts the caller's entries first, then at most one sync entry, then a
 * removal entry that leads into confirmRemoval(). The library and the subscription sessions travel
 * through the callbacks as weak pointers, so neither an open menu nor a standing question keeps
 * them alive. Nothing is removed until the confirm button has closed the box.
 */
#include "Tolva/Detail/Folder/FolderSourceMenu.h"

#include "Tolva/Common/DetailIcons.h"
#include "Tolva/Common/DetailLook.h"

#include "TolvaCore/Foundation/Feature.h"
#include "TolvaCore/Import/FolderSubscriptionSessions.h"
#include "TolvaCore/Shell/ApplicationConstants.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Graphics/MenuItem.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace Tolva::FolderSourceMenu {

using VeskKitCore::Menu;
using VeskKitCore::MenuElement;
using VeskKitCore::MenuItem;

bool nearbySyncEnabled()
{
    // evaluate is itself a callable that may be unset, so it is tested before it is called; an
    // unset one counts as off.
    const Feature& multipeer = Feature::multipeer();
    return multipeer.evaluate && multipeer.evaluate() && ApplicationConstants::appMajorVersion() >= 5;
}

Menu::Children connectionMenu(const FolderSource& source, bool nearbySync, const std::optional<SyncRecords::Relationship>& subscription,
                              std::weak_ptr<Library> library, std::weak_ptr<FolderSubscriptionSessions> subscriptions, Menu::Children leading,
                              QWidget* presenter, std::function<void()> removed)
{
    TOLVA_ASSERT_MAIN_THREAD();
    Menu::Children children = std::move(leading);
    // The two sync entries exclude each other: no subscription offers subscribing, an existing one
    // offers syncing now. With nearby sync off neither appears, even for a subscribed folder, and
    // the removal entry follows directly.
    if (nearbySync && !subscription) {
        children.push_back(MenuItem::make(detailText("Subscribe.Menu.Subscribe", "Multipeer"), menuIcon(QStringLiteral("arrow.down.circle.dotted")),
                                          [source, subscriptions](MenuItem&) {
                                              if (const auto living = subscriptions.lock())
                                                  living->subscribe(source);
                                          }));
    } else if (nearbySync) {
        children.push_back(MenuItem::make(detailText("Subscribe.Menu.SyncNow", "Multipeer"),
                                          menuIcon(QStringLiteral("arrow.triangle.2.circlepath")),
                                          [source, relationship = *subscription, subscriptions](MenuItem&) {
                                              if (const auto living = subscriptions.lock())
                                                  living->start(relationship, source, false, true);
                                          }));
    }
    // The entry may be chosen after the presenter is gone; the QPointer then yields null and the
    // box opens without a parent.
    QPointer<QWidget> owner(presenter);
    auto remove = MenuItem::make(
        detailText("Connections.RemoveFolder", "Multipeer"), menuIcon(QStringLiteral("minus.circle")),
        [source, subscribed = subscription.has_value(), library, subscriptions, owner, removed](MenuItem&) {
            confirmRemoval(source, subscribed, library, subscriptions, owner, removed);
        },
        {MenuElement::Attribute::destructive});
    children.push_back(Menu::make(QString(), {remove}, {}, {MenuElement::Attribute::displayInline}));
    return children;
}

QMessageBox* confirmRemoval(const FolderSource& source, bool subscribed, std::weak_ptr<Library> library,
                            std::weak_ptr<FolderSubscriptionSessions> subscriptions, QWidget* presenter, std::function<void()> removed)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const QString title = subscribed ? detailText("Connections.RemoveFolder.Subscribed.Title", "Multipeer")
                                     : detailText("Connections.RemoveFolder.Confirm.Title", "Multipeer");
    const QString message = subscribed ? detailText("Connections.RemoveFolder.Subscribed.Message", "Multipeer")
                                       : detailText("Connections.RemoveFolder.Confirm.Message", "Multipeer");
    auto* box = new QMessageBox(QMessageBox::Warning, title.arg(source.displayName), message, QMessageBox::NoButton, presenter);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = box->addButton(detailText("Connections.RemoveFolder", "Multipeer"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(detailText("Cancel", "Localizable"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so Return pressed straight away, Escape or
    // closing the window leaves the folder connected.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Only the source's id is kept for the removal. The box is the connection's context as well,
    // so the handler lives no longer than the box whose clicked button it reads.
    QObject::connect(box, &QMessageBox::finished, box, [box, confirm, id = source.id, library = std::move(library),
                                                   subscriptions = std::move(subscriptions), removed = std::move(removed)] {
        if (box->clickedButton() != confirm)
            return;
        // The songs pulled from it stay; its subscription ends.
        FolderSourceStore::remove(id, library.lock(), subscriptions);
        if (removed)
            removed();
    });
    // open() returns at once, so the caller receives the box while the question still stands. The
    // box deletes itself on closing: the pointer must not be used after that.
    box->open();
    return box;
}

} // namespace Tolva::FolderSourceMenu
