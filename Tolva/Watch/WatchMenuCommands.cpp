/*
 * Answers for the menu's two watch commands and performs them. The toggle only writes the setting
 * and never touches the service passed in, because WatchSyncService follows that setting itself.
 * Choosing music opens a dialog that outlives the call and hands its answer to the service once it
 * is accepted.
 */
#include "Tolva/Watch/WatchMenuCommands.h"

#include "Tolva/Watch/WatchMusicDialog.h"
#include "Tolva/Watch/WatchSyncService.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Playlists/UserPlaylist.h"

#include "VeskKitCore/Defaults/Defaults.h"

#include <QPointer>

namespace Tolva::WatchMenuCommands {

namespace {

const VeskKitCore::Defaults::Key& enabled()
{
    static const VeskKitCore::Defaults::Key key(QString::fromLatin1(WatchSyncService::enabledKey));
    return key;
}

} // namespace

bool canPerform(MenuCommand command, bool hasService)
{
    switch (command) {
    case MenuCommand::toggleWatchSync:
        return true;
    // The selection is read and stored through the service, so without one there is nothing to ask
    // about.
    case MenuCommand::chooseWatchMusic:
        return hasService;
    default:
        return false;
    }
}

bool isOn()
{
    return VeskKitCore::Defaults::boolFor(enabled());
}

void perform(MenuCommand command, const std::shared_ptr<WatchSyncService>& service,
             const std::shared_ptr<Library>& library, QWidget* parent)
{
    if (command == MenuCommand::toggleWatchSync) {
        VeskKitCore::Defaults::setBool(!isOn(), enabled());
        return;
    }
    if (command != MenuCommand::chooseWatchMusic || !service)
        return;
    std::vector<std::pair<QString, QString>> playlists;
    if (library) {
        for (const PlaylistPtr& entry : library->playlistLists().userPlaylists()) {
            // Entries of another kind give null here and are left out; a playlist without a name
            // is listed with an empty one.
            if (const auto playlist = std::dynamic_pointer_cast<UserPlaylist>(entry))
                playlists.emplace_back(playlist->uuid(), playlist->name().value_or(QString()));
        }
    }
    auto* dialog = new WatchMusicDialog(service->selection(), playlists, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The service is held weakly, so an open dialog does not keep it alive; if it is gone by then,
    // the choice is dropped.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, weak = std::weak_ptr<WatchSyncService>(service)] {
        if (const auto living = weak.lock())
            living->setSelection(dialog->chosen());
    });
    dialog->open();
}

} // namespace Tolva::WatchMenuCommands
