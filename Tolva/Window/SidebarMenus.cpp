/*
 * Builds the one-entry menu of a folder source's row and reveals that source's folder. The entry
 * keeps the source's key; choosing it looks the source up through the background runner, then
 * returns to the main queue to show the folder or post a notice.
 */
#include "Tolva/Window/SidebarMenus.h"

#include "Tolva/Shell/FileReveal.h"

#include <QFileInfo>

#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Import/FolderSources.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QMenu>

namespace Tolva::SidebarMenus {

QMenu* make(const SidebarItem& item, QWidget* parent, const InBackground& inBackground, Reveal reveal)
{
    if (item.kind != SidebarItem::Kind::folderSource)
        return nullptr;
    auto* menu = new QMenu(parent);
    // Key, runner and callback are captured by value, since the entry is chosen after make() has
    // returned.
    menu->addAction(VeskKitCore::localizedString(QStringLiteral("Show in Finder"), QStringLiteral("Localizable")),
                    [key = item.key, inBackground, reveal = std::move(reveal)] { revealFolderSource(key, inBackground, reveal); });
    return menu;
}

void revealFolderSource(const QString& sourceKey, const InBackground& inBackground, Reveal reveal)
{
    inBackground([sourceKey, reveal = std::move(reveal)] {
        // Resolving the bookmark looks at the disk.
        std::optional<FolderSource> source;
        for (const FolderSource& each : FolderSourceStore::all())
            if (each.sourceKey() == sourceKey)
                source = each;
        // A source removed since the menu was made ends the request silently; the notice is for
        // one that exists but has no path.
        if (!source)
            return;
        const std::optional<QString> path = source->resolvedPath();
        VeskKitCore::onMainQueue([path, name = source->displayName, reveal] {
            if (!path) {
                Notices::post({Notice::Kind::folderUnavailable,
                               VeskKitCore::localizedString(QStringLiteral("Notices.FolderSourceUnreachable"), QStringLiteral("Localizable")).arg(name),
                               {}});
                return;
            }
            // An empty callback means the file manager, which gets the folder as the item and its
            // parent as the place: /Music/Live is shown in /Music.
            if (reveal)
                reveal(*path);
            else
                FileReveal().reveal({*path}, QFileInfo(*path).absolutePath());
        });
    });
}

} // namespace Tolva::SidebarMenus
