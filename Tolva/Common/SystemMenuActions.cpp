/*
 * Carries out menu commands on songs, albums and playlists by forwarding each to the service that
 * does the work. The player, library, library actions and playlists are held weakly and locked for
 * each call, so a command whose service has gone does nothing or returns an empty answer. Get Info
 * and adding to a playlist take another path: they set the window's selection and then send it a
 * command. Navigation goes through route callbacks that may be unset.
 */
#include "Tolva/Common/SystemMenuActions.h"

#include "Tolva/Common/BrowsedDevice.h"
#include "Tolva/Common/DetailLogging.h"
#include "Tolva/Common/FilePaths.h"

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Foundation/LibraryActions.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Lists/PlaylistsHelper.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"
#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QUrl>

namespace Tolva {

namespace {

// Gathers the songs' asset addresses in order and leaves it to FilePaths to turn them into local
// paths. Each song is dereferenced, so the list must hold no null.
QStringList pathsOf(const SongList& songs)
{
    QList<QUrl> urls;
    for (const SongPtr& song : songs)
        urls << song->assetUrl();
    return FilePaths::localPaths(urls);
}

} // namespace

SongPtr SystemMenuActions::currentSong() const
{
    const auto player = services_.player.lock();
    return player ? player->currentSong() : nullptr;
}

qint64 SystemMenuActions::instantPlaylistCount() const
{
    const auto player = services_.player.lock();
    if (!player)
        return 0;
    // Zero stands for no player and no instant playlist as well as for an empty one, so callers
    // cannot tell these apart.
    const auto instant = player->queue().instantPlaylist();
    return instant ? instant->count : 0;
}

void SystemMenuActions::setFavorite(bool favorite, const SongList& songs)
{
    if (const auto actions = services_.libraryActions.lock())
        actions->setFavorite(favorite, songs);
}

void SystemMenuActions::setSkipWhenShuffling(bool skip, const SongList& songs)
{
    if (const auto actions = services_.libraryActions.lock())
        actions->setSkipWhenShuffling(skip, songs);
}

void SystemMenuActions::setHidden(bool hidden, const SongList& songs)
{
    if (const auto actions = services_.libraryActions.lock())
        actions->setHidden(hidden, songs);
}

void SystemMenuActions::confirm(const QString& title, const QString& message, const QString& confirmTitle,
                                bool destructive, std::function<void()> confirmed)
{
    using Style = AlertDescription::Button::Style;
    AlertDescription alert{title, message, {}};
    // The confirming button comes first and is the only one with a handler. Cancel carries an
    // empty one, so the caller is not told when the user declines.
    alert.buttons.push_back({confirmTitle, destructive ? Style::destructive : Style::standard, std::move(confirmed)});
    alert.buttons.push_back({VeskKitCore::localizedString(QStringLiteral("Cancel")), Style::cancel, {}});
    presentAlert(services_.alerts.get(), alert);
}

void SystemMenuActions::deleteSongs(const SongList& songs, std::function<void(bool confirmed)> answered)
{
    const auto library = services_.library.lock();
    if (!library) {
        // Without a library the question cannot be asked, so the caller hears false at once,
        // before this method returns. Code that waits for the answer is therefore not left
        // hanging.
        if (answered)
            answered(false);
        return;
    }
    library->mutations().deleteSongsAsking(songs, std::move(answered));
}

// The window's commands act on the focused selection, which becomes the menu's songs first.
void SystemMenuActions::performOn(const SongList& songs, MenuCommand command)
{
    // The selection must be set before the command is sent, because the command carries no songs
    // of its own. In the other order it would act on whatever was selected before.
    if (services_.selectSongs)
        services_.selectSongs(songs);
    if (services_.perform)
        services_.perform(command);
}

void SystemMenuActions::openGetInfo(const SongList& songs) { performOn(songs, MenuCommand::getInfo); }

void SystemMenuActions::addToPlaylist(const SongList& songs) { performOn(songs, MenuCommand::addToPlaylist); }

void SystemMenuActions::removeFromPlaylist(const std::shared_ptr<UserPlaylist>& playlist, std::vector<qint64> referenceIndexes)
{
    // The lock taken in the condition lasts for the whole statement, so the helper stays alive
    // during the call. The playlist is tested too because it is passed by reference.
    if (const auto playlists = services_.playlists.lock(); playlists && playlist)
        playlists->removeSongs(std::move(referenceIndexes), *playlist);
}

void SystemMenuActions::play(const SongList& songs, PlayActions::PlayWhen when, bool shuffled)
{
    PlayActions(services_.player).play(songs, when, shuffled);
}

void SystemMenuActions::playAlbum(const AlbumPtr& album, std::optional<qint64> startingAt)
{
    // Album playback also hands over the alerts, which play and playCollection do not.
    PlayActions(services_.player, services_.alerts).playAlbum(album, startingAt, false);
}

void SystemMenuActions::playCollection(const std::shared_ptr<CollectionEntity>& collection, std::optional<bool> shuffled,
                                       std::optional<qint64> startingAt)
{
    // An unset shuffled is passed on as it is, so PlayActions can tell no choice from an explicit
    // true or false.
    PlayActions(services_.player).playPlaylist(collection, shuffled, startingAt);
}

void SystemMenuActions::addToQueue(const SongList& songs)
{
    if (const auto player = services_.player.lock())
        player->queue().add(songs, false);
}

void SystemMenuActions::continueAlbum(const AlbumPtr& album)
{
    PlayActions(services_.player, services_.alerts).continueAlbum(album, false);
}

void SystemMenuActions::showArtist(const ArtistPtr& artist)
{
    if (services_.routes.openArtist)
        services_.routes.openArtist(artist);
}

void SystemMenuActions::showAlbum(const AlbumPtr& album)
{
    if (services_.routes.openAlbum)
        services_.routes.openAlbum(album);
}

void SystemMenuActions::showInFileManager(const SongList& songs)
{
    FilePaths::showInFileManager(pathsOf(songs));
}

void SystemMenuActions::copyFilePaths(const SongList& songs)
{
    FilePaths::copyPaths(pathsOf(songs));
}

void SystemMenuActions::downloadFromPeer(const SongList& songs)
{
    // The device object is made anew for each request from the manager accessor, so no browsed
    // device is remembered here between commands.
    BrowsedDevice(services_.nearbyManager).requestSongs(songs, services_.alerts.get());
}

void SystemMenuActions::renamePlaylist(const PlaylistPtr& playlist)
{
    if (const auto playlists = services_.playlists.lock())
        playlists->showRenameAlert(playlist);
}

void SystemMenuActions::duplicatePlaylist(const PlaylistPtr& playlist)
{
    if (const auto playlists = services_.playlists.lock(); playlists && playlist)
        playlists->duplicatePlaylist(*playlist);
}

void SystemMenuActions::exportPlaylist(const PlaylistPtr& playlist)
{
    if (const auto playlists = services_.playlists.lock(); playlists && playlist)
        playlists->exportM3U(*playlist);
}

void SystemMenuActions::deletePlaylist(const std::shared_ptr<UserPlaylist>& playlist, std::function<void()> confirmed)
{
    // If the helper or the playlist is missing, no alert appears and confirmed is dropped without
    // being called. This differs from deleteSongs, which does answer in that case.
    if (const auto playlists = services_.playlists.lock(); playlists && playlist)
        playlists->showDeleteAlert(playlist, std::move(confirmed));
}

} // namespace Tolva
