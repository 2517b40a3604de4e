/*
 * Builds the context menu of a nearby device from its status and the callbacks handed in, and
 * derives device types and their symbols. peerMenu picks the entries, and item() joins a localized
 * title, an optional icon and a callback for each. A missing subscribe or pair callback leaves its
 * entry out. Separately, localDeviceType reduces the chassis number to Laptop or Desktop, two
 * types deviceSymbolName has rows for.
 */
#include "TolvaCore/Nearby/Trust/PeerMenu.h"

#include "VeskKitCore/Graphics/MenuItem.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QFile>

#include <array>

namespace Tolva::Multipeer {
namespace {

QString title(const QString& key, const Peer& peer)
{
    QString text = VeskKitCore::localizedString(key, QStringLiteral("Multipeer"));
    // A translation need not name the device, and QString::arg logs a warning on a text without a
    // placeholder, so the name is filled in only where %1 occurs.
    return text.contains(QStringLiteral("%1")) ? text.arg(peer.displayName) : text;
}

std::shared_ptr<VeskKitCore::MenuItem> item(const QString& key, const Peer& peer, const QString& symbol,
                                            const PeerMenuActions& actions, std::function<void()> run)
{
    return VeskKitCore::MenuItem::make(title(key, peer), actions.icon ? actions.icon(symbol) : QIcon(),
                                       [run = std::move(run)](VeskKitCore::MenuItem&) {
                                           // An empty callback, such as an unset syncNow, leaves
                                           // an item that does nothing when chosen; calling an
                                           // empty std::function would throw.
                                           if (run)
                                               run();
                                       });
}

} // namespace

std::shared_ptr<VeskKitCore::Menu> peerMenu(const Peer& peer, const PeerMenuActions& actions)
{
    if (actions.status == Status::paired)
        return nullptr;
    if (actions.status == Status::blocked) {
        // The handler holds copies of actions and peer, because the references passed in may be
        // gone by the time the user picks the item.
        return VeskKitCore::Menu::make({}, {item(QStringLiteral("Multipeer.Block.Unblock"), peer, QStringLiteral("hand.raised.slash"), actions,
                                                 [actions, peer] { actions.removeStatus(Status::blocked, peer); })});
    }
    VeskKitCore::Menu::Children children;
    if (actions.subscribed) {
        children.push_back(item(QStringLiteral("Subscribe.Menu.SyncNow"), peer, QStringLiteral("arrow.triangle.2.circlepath"), actions, actions.syncNow));
    } else if (actions.subscribe && peer.supportsSyncV2) {
        children.push_back(item(QStringLiteral("Subscribe.Menu.Subscribe"), peer, QStringLiteral("arrow.down.circle.dotted"), actions,
                                [actions, peer] { actions.subscribe(peer); }));
    }
    if (actions.status == Status::trusted) {
        children.push_back(item(QStringLiteral("Multipeer.Trust.Remove"), peer, QStringLiteral("xmark.circle"), actions,
                                [actions, peer] { actions.removeStatus(Status::trusted, peer); }));
    } else {
        // A first contact: pairing, which both users confirm, beside trusting, which only this one does.
        if (actions.pair)
            children.push_back(item(QStringLiteral("Multipeer.Pair.Begin"), peer, QStringLiteral("link"), actions,
                                    [actions, peer] { actions.pair(peer); }));
        children.push_back(item(QStringLiteral("Multipeer.Trust.Begin"), peer, QStringLiteral("checkmark.circle"), actions,
                                [actions, peer] { actions.trust(peer); }));
    }
    return VeskKitCore::Menu::make({}, std::move(children));
}

QString deviceSymbolName(const QString& deviceType)
{
    static const std::array<std::pair<const char*, const char*>, 12> rows{{
        {"iPhone", "iphone"},
        {"iPad", "ipad"},
        {"MacBook", "macbook"},
        {"iMac", "desktopcomputer"},
        {"Mac mini", "macmini.fill"},
        {"Mac Pro", "macpro.gen3.fill"},
        {"Mac Studio", "macstudio.fill"},
        {"Mac", "desktopcomputer"},
        {"Apple TV", "appletv.fill"},
        {"Vision", "visionpro.fill"},
        {"Laptop", "laptopcomputer"},
        {"Desktop", "desktopcomputer"},
    }};
    // Matching is by case-sensitive substring and the first hit wins, so the plain Mac row must
    // stay below the rows whose text contains it: placed on top, it would give a MacBook the
    // desktopcomputer symbol.
    for (const auto& [contains, symbol] : rows) {
        if (deviceType.contains(QLatin1String(contains)))
            return QString::fromLatin1(symbol);
    }
    return QStringLiteral("questionmark.square.dashed");
}

QString localDeviceType(const QString& dmiChassisType)
{
    // SMBIOS chassis types of portables: portable, laptop, notebook, sub-notebook, convertible, detachable.
    static const QStringList portable{QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10"),
                                      QStringLiteral("14"), QStringLiteral("31"), QStringLiteral("32")};
    // The kernel ends the value with a newline, so a 10 read from the file matches only after
    // trimming.
    return portable.contains(dmiChassisType.trimmed()) ? QStringLiteral("Laptop") : QStringLiteral("Desktop");
}

QString localDeviceType()
{
    QFile file(QStringLiteral("/sys/class/dmi/id/chassis_type"));
    // A file that cannot be opened passes an empty string, which matches no portable type and so
    // gives Desktop.
    return localDeviceType(file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString());
}

} // namespace Tolva::Multipeer
