#include "Tolva/Pictures/SyncPictures.h"

#include "Tolva/Shell/RestoreSourcePicker.h"
#include "Tolva/Sync/ImportInfoViewController.h"
#include "Tolva/Sync/RestoreSetupViewController.h"
#include "Tolva/Watch/WatchMusicDialog.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaModel/Entities/Playlist.h"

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
    {
        SearchingForTolvasViewController picker([] {
            return std::vector<Multipeer::Peer>{{QStringLiteral("Ana's Laptop"), QStringLiteral("a"), QStringLiteral("fa"), QStringLiteral("Desktop")},
                                                {QStringLiteral("Den"), QStringLiteral("d"), QStringLiteral("fd"), QStringLiteral("Desktop")}};
        });
        picker.resize(480, 520);
        picker.show();
        save(&picker, prefix + QStringLiteral("restore-source.png"));
    }
    {
        SongList songs;
        for (const QString& title : {QStringLiteral("Dawn"), QStringLiteral("Noon"), QStringLiteral("Dusk")}) {
            Song::Parameters parameters;
            parameters.title = title;
            songs.push_back(ArchivableSong::makeDetached(parameters, title + QStringLiteral(".mp3"), false));
        }
        const auto snapshot = std::make_shared<const PortableLibrary>(
            std::vector<ArtistList>{{}}, std::vector<AlbumList>{{}}, std::vector<SongList>{songs},
            PlaylistList{std::make_shared<Playlist>(QStringLiteral("Road Trip"), SongList{songs[0], songs[2]})});
        RestoreSetupViewController setup(snapshot);
        setup.resize(480, 640);
        setup.show();
        save(&setup, prefix + QStringLiteral("restore-setup.png"));
    }
}

} // namespace Pictures
