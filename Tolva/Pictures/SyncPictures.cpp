/*
 * Shows the sync, import and restore sheets with invented data and hands each to save, without a
 * network or a real device. A single PictureSyncLink takes the place of the sync session: the
 * setup sheet, the card, the configuration sheet and the debug panel are all given that link or
 * its snapshot. Because it is shared, a block that alters its profile or its answers has to put
 * them back before the next block runs. Each sheet is a local of its block, gone before the next
 * is built.
 */
#include "Tolva/Pictures/SyncPictures.h"

#include "Tolva/Shell/RestoreSourcePicker.h"
#include "Tolva/Sync/ImportInfoViewController.h"
#include "Tolva/Sync/SyncDebugHeaderView.h"
#include "Tolva/Sync/SyncHeaderView.h"
#include "Tolva/Sync/SyncProfileConfigViewController.h"
#include "Tolva/Sync/SyncScreenLink.h"
#include "Tolva/Sync/SyncAdvancedSection.h"
#include "Tolva/Sync/SyncSetupViewController.h"
#include "Tolva/Sync/RestoreSetupViewController.h"
#include "Tolva/Watch/WatchMusicDialog.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaModel/Entities/Playlist.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Pictures {

using namespace Tolva;

namespace {

// One device nearby, paired and kept in step two ways, last synced an hour ago.
class PictureSyncLink final : public SyncScreenLink {
public:
    PictureSyncLink()
    {
        device.displayName = QStringLiteral("Studio Laptop");
        device.uuid = QStringLiteral("studio");
        device.fingerprint = QStringLiteral("ab12");
        device.deviceType = QStringLiteral("Laptop");
        // The device's fields are filled in first, because the profile takes its identifier and
        // name from them.
        profile = Sync::SyncProfile::create(QUuid(), device.uuid, device.displayName, Sync::SyncMode::bidirectionalAdd,
                                            Sync::SyncSourceScope::library(), device.uuid, true, QDateTime::currentDateTimeUtc());
        profile.lastSyncDate = QDateTime::currentDateTimeUtc().addSecs(-3600);
        profile.lastSyncSongCount = 1204;
    }
    std::vector<Multipeer::Peer> peers() const override { return {device}; }
    Multipeer::Status status(const Multipeer::Peer&) override { return Multipeer::Status::paired; }
    QString pairingCode(const Multipeer::Peer&) const override { return QStringLiteral("482913"); }
    void pair(const Multipeer::Peer&) override {}
    // Whatever identifier is asked for, the answer is the current state of profile, so a change
    // made to that field shows in the next sheet that asks.
    std::optional<Sync::SyncProfile> storedProfile(const QString&) const override { return profile; }
    // Answers false before returning, and profile stays as it was: nothing a sheet commits reaches
    // the later pictures.
    void commit(const Multipeer::Peer&, const Sync::SyncProfile&, std::function<void(bool)> done) override { done(false); }
    void syncNow(const Multipeer::Peer&) override {}
    void disconnect(const Multipeer::Peer&) override {}
    // A transfer caught part way: 3 of 12 files have arrived and one is moving. The baseline count
    // of 1204 agrees with the profile's last sync count.
    Multipeer::SyncDebugInfo snapshot() const override
    {
        Multipeer::SyncDebugInfo info;
        info.isConnected = true;
        info.peerDisplayName = device.displayName;
        info.sessionState = QStringLiteral("connected");
        info.currentPhase = QStringLiteral("importSongs");
        info.filesReceived = 3;
        info.filesExpected = 12;
        info.activeFileProgressCount = 1;
        info.lastSyncStatus = QStringLiteral("Receiving 12 songs");
        info.sessionID = QUuid::fromString(QStringLiteral("{5c1d2e3f-0000-4000-8000-000000000001}"));
        info.downloadURL = QUrl(QStringLiteral("https://192.168.1.20:8443/files"));
        info.baselineSongCount = 1204;
        return info;
    }
    QString sharingIdentifier() const override { return QStringLiteral("desk"); }
    QString deviceName() const override { return QStringLiteral("Desk"); }
    void readLocal(std::function<void(LocalLibrary)> done) override { done({{QStringLiteral("Road Trip")}, 2310, QStringLiteral("Desktop")}); }
    // With peerAnswers false, done is never called and the asking sheet goes on waiting; otherwise
    // the answer comes before this returns. Studio Picks in this list is the playlist that the
    // one-way profile in saveSyncPictures names as its source.
    void readPeer(const Multipeer::Peer&, std::function<void(std::optional<PeerLibrary>)> done) override
    {
        if (peerAnswers)
            done(PeerLibrary{{QStringLiteral("Studio Picks"), QStringLiteral("Demos")}, 1876});
    }

    Multipeer::Peer device;
    bool peerAnswers = true; // false: its library is still on its way
    Sync::SyncProfile profile;
};

} // namespace

void saveSyncPictures(const QString& prefix, const std::function<void(QWidget*, const QString&)>& save)
{
    TOLVA_ASSERT_MAIN_THREAD();
    {
        ImportInfoViewController::Actions actions;
        actions.musicFolderName = [] { return QStringLiteral("Music/Tolva"); };
        ImportInfoViewController sheet(std::move(actions));
        sheet.show();
        save(&sheet, prefix + QStringLiteral("import-help.png"));
    }
    {
        // The selection names playlists by key, so b stands for Running in the list below, the one
        // of the three that is chosen.
        const WatchSyncSelection chosen{WatchSyncSelection::Scope::playlists({QStringLiteral("b")}), 2048};
        WatchMusicDialog dialog(chosen, {{QStringLiteral("a"), QStringLiteral("Road Trip")}, {QStringLiteral("b"), QStringLiteral("Running")},
                                         {QStringLiteral("c"), QStringLiteral("Quiet Evenings")}},
                                nullptr);
        dialog.show();
        save(&dialog, prefix + QStringLiteral("watch-music.png"));
    }
    const auto link = std::make_shared<PictureSyncLink>();
    {
        SyncSetupViewController sheet(link->device, SyncSetupViewController::Mode::edit, link);
        sheet.show();
        save(&sheet, prefix + QStringLiteral("sync-setup.png"));
    }
    {
        // One way from the device, one of its playlists: while its list is on its way, and once it came.
        const Sync::SyncProfile twoWay = link->profile;
        link->profile.mode = Sync::SyncMode::addOnly;
        link->profile.sourceScope = Sync::SyncSourceScope::playlist(QStringLiteral("Studio Picks"));
        // A new sheet is built for each pass, since peerAnswers counts at the moment readPeer is
        // called: false leaves the list outstanding for sync-setup-asking.png, true fills it for
        // sync-setup-peer-playlists.png.
        for (const bool answers : {false, true}) {
            link->peerAnswers = answers;
            SyncSetupViewController sheet(link->device, SyncSetupViewController::Mode::edit, link);
            sheet.advancedSection()->toggleExpanded();
            sheet.show();
            save(&sheet, prefix + (answers ? QStringLiteral("sync-setup-peer-playlists.png") : QStringLiteral("sync-setup-asking.png")));
        }
        // The card and the configuration sheet below use the same link and would otherwise be
        // given the one-way profile.
        link->profile = twoWay;
        link->peerAnswers = true;
    }
    {
        SyncHeaderView card(link->device, link, {});
        card.resize(420, card.sizeHint().height());
        card.show();
        save(&card, prefix + QStringLiteral("sync-card.png"));
    }
    {
        SyncProfileConfigViewController sheet(link->device, link);
        sheet.show();
        save(&sheet, prefix + QStringLiteral("sync-configuration.png"));
    }
    {
        // The panel gets a function, not a finished snapshot; the lambda's copy of the pointer
        // keeps the link alive for as long as the panel may ask.
        SyncDebugHeaderView panel([link] { return link->snapshot(); });
        panel.resize(420, panel.sizeHint().height());
        panel.show();
        save(&panel, prefix + QStringLiteral("sync-debug.png"));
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
        // Road Trip takes indexes 0 and 2 of the list, so it holds Dawn and Dusk while Noon is in
        // no playlist.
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
