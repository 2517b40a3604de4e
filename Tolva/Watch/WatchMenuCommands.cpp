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

bool handles(const QString& command)
{
    return command == QLatin1String("toggleWatchSync") || command == QLatin1String("chooseWatchMusic");
}

bool canPerform(const QString& command, bool hasService)
{
    return command == QLatin1String("toggleWatchSync") || hasService;
}

bool isOn()
{
    return VeskKitCore::Defaults::boolFor(enabled());
}

void perform(const QString& command, const std::shared_ptr<WatchSyncService>& service,
             const std::shared_ptr<Library>& library, QWidget* parent)
{
    if (command == QLatin1String("toggleWatchSync")) {
        VeskKitCore::Defaults::setBool(!isOn(), enabled());
        return;
    }
    if (!service)
        return;
    std::vector<std::pair<QString, QString>> playlists;
    if (library) {
        for (const PlaylistPtr& entry : library->playlistLists().userPlaylists()) {
            if (const auto playlist = std::dynamic_pointer_cast<UserPlaylist>(entry))
                playlists.emplace_back(playlist->uuid(), playlist->name().value_or(QString()));
        }
    }
    auto* dialog = new WatchMusicDialog(service->selection(), playlists, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, weak = std::weak_ptr<WatchSyncService>(service)] {
        if (const auto living = weak.lock())
            living->setSelection(dialog->chosen());
    });
    dialog->open();
}

} // namespace Tolva::WatchMenuCommands
