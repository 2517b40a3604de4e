/*
 * Fills the window's page factories with functions that turn an album, a key or a collection into
 * a page widget. They capture nothing: services arrive with each call, and a fresh DetailContext
 * is made from them for the page. Where a key finds no playlist or folder source, a centred
 * message takes the page's place, so the caller gets a widget either way.
 */
#include "Tolva/Detail/DetailPages.h"

#include "Tolva/Common/BrowsedDevice.h"
#include "Tolva/Detail/Album/AlbumPage.h"
#include "Tolva/Detail/DetailContext.h"
#include "Tolva/Detail/Folder/FolderSourcePage.h"
#include "Tolva/Detail/Home/HomePage.h"
#include "Tolva/Detail/Home/HomeSectionsBuilder.h"
#include "Tolva/Detail/Playlist/PlaylistPage.h"

#include "Tolva/Common/WindowRequests.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaModel/Entities/Playlist.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLabel>

namespace Tolva {

namespace PlaylistKeys {

PlaylistPtr find(const PlaylistList& playlists, const QString& key)
{
    // Null entries are skipped and the first match wins; an unknown key gives null.
    for (const PlaylistPtr& playlist : playlists)
        if (playlist && WindowRequests::playlistKey(*playlist) == key)
            return playlist;
    return nullptr;
}

} // namespace PlaylistKeys

namespace {

QWidget* missingPage(const QString& title, const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    // The window title carries the key that was asked for, since there is no entity to take a name
    // from.
    label->setWindowTitle(title);
    return label;
}

} // namespace

void installDetailPages(PageFactories& pages)
{
    pages.album = [](const AlbumPtr& album, const WindowServices& services) -> QWidget* {
        return new AlbumPage(album, DetailContext::forWindow(services));
    };
    pages.peerAlbum = [](const AlbumPtr& album, const WindowServices& services) -> QWidget* {
        DetailContext context = DetailContext::forWindow(services);
        // nearby has to be set before the context moves into the page; it is what makes the page
        // treat the album as the device's.
        context.nearby = std::make_shared<BrowsedDevice>(services.nearbyManager, services.nearbyEvents);
        return new AlbumPage(album, std::move(context));
    };
    pages.playlist = [](const QString& playlistId, const WindowServices& services) -> QWidget* {
        // The library is held weakly by the services. The lock keeps it alive through both
        // lookups, and a library already gone ends at the message below.
        const auto library = services.library.lock();
        PlaylistPtr playlist = library ? PlaylistKeys::find(library->playlists(), playlistId) : nullptr;
        // The sidebar also lists the utility lists (history, most played …), which the library keeps apart.
        if (!playlist && library)
            playlist = PlaylistKeys::find(library->playlistLists().utilityPlaylists(), playlistId);
        if (!playlist)
            return missingPage(playlistId, VeskKitCore::localizedString(QStringLiteral("Playlist.NotFound"), QStringLiteral("Playlist")));
        return new PlaylistPage(playlist, DetailContext::forWindow(services));
    };
    pages.collection = [](const PlaylistPtr& collection, const WindowServices& services) -> QWidget* {
        return new PlaylistPage(collection, DetailContext::forWindow(services));
    };
    pages.folderSource = [](const QString& key, const WindowServices& services) -> QWidget* {
        // The store is read at each opening, so a key kept from a source since removed leads to
        // the message.
        for (const FolderSource& source : FolderSourceStore::all())
            if (source.sourceKey() == key)
                return new FolderSourcePage(source, DetailContext::forWindow(services));
        return missingPage(key, VeskKitCore::localizedString(QStringLiteral("Connections.Source.Removed"), QStringLiteral("Multipeer")));
    };
    pages.home = [](const WindowServices& services) -> QWidget* {
        return new HomePage(HomeLibrary::over(services.library), DetailContext::forWindow(services));
    };
}

} // namespace Tolva
