/*
 * Gathers the sidebar's rows from the library, the folder sources, the settings and the nearby
 * devices, and turns a row back into something to act on. The gathering is split by thread: read
 * is for a background thread, peerItems for the main one. Rows carry a string key instead of a
 * pointer, and the lookups, with the playing and hiding built on them, search the library anew for
 * it, so a playlist removed in the meantime is simply not found. observeSources tells the caller
 * when to gather again, and makePage opens a row.
 */
#include "Tolva/Sidebar/SidebarContentReader.h"

#include "Tolva/Common/PlaceholderPane.h"
#include "Tolva/Common/SidebarPeers.h"
#include "Tolva/Common/WindowRequests.h"
#include "Tolva/Common/WindowServices.h"

#include "TolvaCore/Import/FolderSources.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Library/Reading/LibraryPlaylists.h"
#include "TolvaCore/Nearby/NearbyEvents.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"
#include "TolvaCore/Nearby/Trust/PeerMenu.h"
#include "TolvaCore/Playlists/ArchivablePlaylist.h"
#include "TolvaCore/Shell/ApplicationConstants.h"
#include "TolvaUI/Text/DisplayUtilities.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Defaults/DefaultsEvents.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva::SidebarContentReader {

namespace {

// `likedSeen` carries over from one call to the next, so a pass over the playlists needs one flag
// that starts false, and must go in the library's order: two smart playlists and then a user's
// give liked, smart, user.
SidebarItem::PlaylistKind playlistKind(const Playlist& playlist, bool& likedSeen)
{
    if (dynamic_cast<const UserPlaylist*>(&playlist))
        return SidebarItem::PlaylistKind::user;
    // The smart playlists come first, the liked songs leading them.
    if (!likedSeen) {
        likedSeen = true;
        return SidebarItem::PlaylistKind::liked;
    }
    return SidebarItem::PlaylistKind::smart;
}

// How many songs the playlist shows, from what it holds already where it can.
std::size_t songCount(const Playlist& playlist)
{
    if (const auto* smart = dynamic_cast<const SmartPlaylist*>(&playlist))
        return smart->cachedSongs().size();
    if (const auto* archivable = dynamic_cast<const ArchivablePlaylist*>(&playlist))
        return archivable->unsortedSongs().size();
    // Any other playlist is asked for its songs in full just to count them.
    return playlist.songs().size();
}

QString utilityListSymbol(const SmartPlaylist& list)
{
    const SmartPlaylist::Description& description = list.description();
    return description.iconName.value_or(description.systemImageName.value_or(QString()));
}

} // namespace

bool isShown(const SmartPlaylist& list)
{
    // A list that is not optional stays even when empty, and the songs looked at are the cached
    // ones.
    return !(list.description().isOptional && list.cachedSongs().empty());
}

SidebarContent read(const std::shared_ptr<Library>& library)
{
    SidebarContent content;
    // Without a library the folder sources and the home symbol are still read.
    if (library) {
        bool likedSeen = false;
        for (const PlaylistPtr& playlist : library->playlists())
            if (playlist)
                content.playlists.push_back({.kind = SidebarItem::Kind::playlist,
                                             .title = playlist->name().value_or(VeskKitCore::localizedString(QStringLiteral("Playlist"), QStringLiteral("Library"))),
                                             .key = WindowRequests::playlistKey(*playlist),
                                             .playlistKind = playlistKind(*playlist, likedSeen),
                                             .subtitle = DisplayUtilities::songsString(static_cast<long long>(songCount(*playlist))),
                                             .symbol = QStringLiteral("icon-playlist")});
        // Entries that are not smart playlists are passed over, since the symbol and the optional
        // flag come from a smart playlist's description.
        for (const PlaylistPtr& list : library->playlistLists().utilityPlaylists())
            if (const auto smart = std::dynamic_pointer_cast<SmartPlaylist>(list); smart && isShown(*smart))
                content.utilityLists.push_back({.kind = SidebarItem::Kind::utilityList, .title = smart->name().value_or(QString()),
                                                .key = WindowRequests::playlistKey(*smart), .symbol = utilityListSymbol(*smart)});
        // Empty where the system has no music library to read (this platform): no row then.
        content.systemPlaylists = !library->playlistLists().systemLibraryPlaylists().empty();
    }
    for (const FolderSource& source : FolderSourceStore::all())
        content.folderSources.push_back({.kind = SidebarItem::Kind::folderSource, .title = source.displayName,
                                         .key = source.sourceKey(), .symbol = QStringLiteral("folder.fill")});
    // The symbol is filled in only while home is on, so leaving it untouched is how the content
    // says that home is off.
    if (VeskKitCore::Defaults::boolFor(VeskKitCore::Defaults::Key(QStringLiteral("helloEnabled"))))
        content.homeSymbol = ApplicationConstants::currentHelloIcon().symbol;
    return content;
}

std::vector<SidebarItem> peerItems(const SidebarPeerSource* peers)
{
    TOLVA_ASSERT_MAIN_THREAD();
    std::vector<SidebarItem> items;
    if (peers)
        for (const Multipeer::Peer& peer : peers->listedPeers())
            items.push_back({.kind = SidebarItem::Kind::peer, .title = peer.displayName, .key = SidebarPeers::key(peer.fingerprint),
                             .symbol = Multipeer::deviceSymbolName(peer.deviceType)});
    return items;
}

PlaylistPtr playlistForKey(const std::shared_ptr<Library>& library, const QString& key)
{
    // The key is worked out afresh for each playlist and compared, so the one asked for must come
    // from the same WindowRequests::playlistKey that read uses for its rows.
    if (library)
        for (const PlaylistPtr& playlist : library->playlists())
            if (playlist && WindowRequests::playlistKey(*playlist) == key)
                return playlist;
    return nullptr;
}

void playPlaylist(std::weak_ptr<Library> library, const QString& key, const std::function<void(std::function<void()>)>& inBackground,
                  std::function<void(const SongList& songs)> play)
{
    // Only a weak pointer travels with the job, so waiting work does not keep the library alive.
    // The playlist is looked up when the job runs: if it or the library has gone, or it has no
    // songs, `play` is never called.
    inBackground([library = std::move(library), key, play = std::move(play)] {
        const PlaylistPtr playlist = playlistForKey(library.lock(), key);
        SongList songs = playlist ? playlist->songs() : SongList{};
        if (!songs.empty())
            VeskKitCore::onMainQueue([play, songs = std::move(songs)] { play(songs); });
    });
}

UserPlaylistPtr userPlaylistForKey(const std::shared_ptr<Library>& library, const QString& key)
{
    // A smart playlist's key finds nothing here, although playlistForKey would find it.
    if (library)
        for (const PlaylistPtr& playlist : library->playlists())
            if (auto user = std::dynamic_pointer_cast<UserPlaylist>(playlist); user && WindowRequests::playlistKey(*user) == key)
                return user;
    return nullptr;
}

SmartPlaylistPtr utilityListForKey(const std::shared_ptr<Library>& library, const QString& key)
{
    if (library)
        for (const PlaylistPtr& list : library->playlistLists().utilityPlaylists())
            if (auto smart = std::dynamic_pointer_cast<SmartPlaylist>(list); smart && WindowRequests::playlistKey(*smart) == key)
                return smart;
    return nullptr;
}

void hideUtilityList(const std::shared_ptr<Library>& library, const QString& key)
{
    // An unknown key, or no library, gives a null list and leaves the settings alone.
    const SmartPlaylistPtr list = utilityListForKey(library, key);
    if (list && list->description().defaultsKey)
        VeskKitCore::Defaults::setBool(false, *list->description().defaultsKey);
}

void observeSources(QObject* receiver, const WindowServices& services, std::function<void()> reload)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // With `receiver` as the context, Qt drops the connection when it is destroyed and runs
    // `reload` in its thread, whichever thread emits the signal.
    if (LibraryEvents* events = Library::eventsOf(services.library))
        QObject::connect(events, &LibraryEvents::playlistsChanged, receiver, [reload] { reload(); });
    Multipeer::followNextTurn(services.nearbyEvents,
                              {&Multipeer::NearbyEvents::peerListChanged, &Multipeer::NearbyEvents::peerStatusChanged},
                              receiver, reload);
    // Home is turned on or off, or given another mark, in the settings; nearby sharing is turned on or off;
    // the folder sources are saved.
    using Key = VeskKitCore::Defaults::Key;
    // A further setting that read comes to depend on must be added to this list too, or the rows
    // stay stale until something else changes.
    VeskKitCore::DefaultsEvents::follow(receiver,
                                        {Key(QStringLiteral("helloEnabled")), Key(QStringLiteral("helloIconSymbol")),
                                         Key(QStringLiteral("Enable Multipeer")),
                                         Key(QLatin1String(FolderSourceStore::settingKey))},
                                        [reload](const Key&) { reload(); });
}

QWidget* makePage(const SidebarItem& item, const WindowServices& services, const SectionFallback& sectionFallback)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const PageFactories* pages = services.pages.get();
    QWidget* page = nullptr;
    // The cases with a factory allow for three gaps: no factories at all, none for this kind of
    // row, or one that answers null. The page then stays null and, unless a section's fallback
    // steps in, the placeholder below takes over.
    switch (item.kind) {
    case SidebarItem::Kind::section: {
        // The key is stored with the sidebar's layout; one this version does not know gets the placeholder.
        const auto section = librarySectionFromRawValue(item.key);
        // Leaves the switch, so an unknown section is not offered to `sectionFallback` either,
        // which takes only a known LibrarySection.
        if (!section)
            break;
        page = pages && pages->section ? pages->section(*section, services) : nullptr;
        if (!page && sectionFallback)
            return sectionFallback(*section, services);
        break;
    }
    case SidebarItem::Kind::playlist:
    case SidebarItem::Kind::utilityList:
        page = pages && pages->playlist ? pages->playlist(item.key, services) : nullptr;
        break;
    case SidebarItem::Kind::folderSource:
        page = pages && pages->folderSource ? pages->folderSource(item.key, services) : nullptr;
        break;
    case SidebarItem::Kind::peer:
        // The row's key was made from the fingerprint in peerItems; the factory is given the
        // fingerprint back.
        page = pages && pages->peerLibrary ? pages->peerLibrary(SidebarPeers::fingerprintOf(item.key), services) : nullptr;
        break;
    case SidebarItem::Kind::home:
        page = pages && pages->home ? pages->home(services) : nullptr;
        break;
    case SidebarItem::Kind::heading:
        break;
    }
    if (page)
        return page;
    return new PlaceholderPane(item.title, item.title);
}

} // namespace Tolva::SidebarContentReader
