#include "Tolva/Pictures/SyncPictures.h"

#include "Tolva/Sync/ImportInfoViewController.h"
#include "Tolva/Watch/WatchMusicDialog.h"

namespace Pictures {

using namespace Tolva;

void saveSyncPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save)
{
    {
        ImportInfoViewController::Actions actions;
        actions.musicFolderName = [] { return QStringLiteral("Music/Tolva"); };
        ImportInfoViewController sheet(std::move(actions));
        sheet.show();
        save(&sheet, prefix + QStringLiteral("import-help.png"));
    }
    {
        const WatchSyncSelection chosen{WatchSyncSelection::Scope::playlists({QStringLiteral("b")}), 2048};
        WatchMusicDialog dialog(chosen, {{QStringLiteral("a"), QStringLiteral("Road Trip")}, {QStringLiteral("b"), QStringLiteral("Running")},
                                         {QStringLiteral("c"), QStringLiteral("Quiet Evenings")}},
                                nullptr);
        dialog.show();
        save(&dialog, prefix + QStringLiteral("watch-music.png"));
    }
}

} // namespace Pictures
