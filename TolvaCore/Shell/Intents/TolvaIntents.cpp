/*
 * Turns play requests into songs from the library and hands them to the player. A request may pass
 * through resolveMediaItems first, which settles a search into one media item carrying an entity
 * URL; handlePlayMedia then reads that URL through songsFor and posts the playback call with
 * onPlayer. handleUrl wraps a URL as a request of one item and takes the same path, and playUrl
 * does so from a worker. Library lookups made here run on the calling thread while the player is
 * touched only on the main queue, so a success answer means that playback was asked for, not that
 * it has begun.
 */
#include "TolvaCore/Shell/Intents/TolvaIntents.h"

#include "TolvaCore/Artwork/IntentArtworkProviding.h"
#include "TolvaCore/Foundation/EntityUrl.h"
#include "TolvaCore/Foundation/LibraryAccess.h"
#include "TolvaCore/Playback/PlayerControlling.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Text/LocalizedStrings.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QRandomGenerator>

#include <algorithm>

namespace Tolva {

namespace {
// The return type is spelled out because nullptr and the list's element would not deduce to one
// type. The element is returned by value, so it outlives a temporary list it was taken from.
template <typename List>
auto firstOf(const List& list) -> typename List::value_type
{
    return list.empty() ? nullptr : list.front();
}

// Accepts null so that callers can pass a failed lookup straight in. A collection without songs
// also gives none, so the list returned here is never empty.
std::optional<TolvaIntents::ItemSongs> songsOf(const CollectionEntity* collection, bool shuffleByDefault)
{
    if (!collection)
        return std::nullopt;
    SongList songs = collection->songs();
    if (songs.empty())
        return std::nullopt;
    return TolvaIntents::ItemSongs{std::move(songs), shuffleByDefault};
}

// A missing text matches nothing, not even an empty wanted string.
bool equalIgnoringCase(const std::optional<QString>& text, const QString& wanted)
{
    return text && text->compare(wanted, Qt::CaseInsensitive) == 0;
}

// In library order: the first song of the title by the artist (album artist, else track artist),
// else the first of the title by anyone.
SongPtr songTitled(const SongList& songs, const QString& title, const std::optional<QString>& artist)
{
    // The fallback for a title found only under other artists. Asked for "Home" by Ana, with Ben's
    // "home" first and Ana's "Home" later, the loop remembers Ben's, goes on and returns Ana's;
    // without Ana's it ends with Ben's.
    SongPtr titleOnly;
    for (const auto& song : songs) {
        if (!equalIgnoringCase(song->title(), title))
            continue;
        // With no artist to prefer, no later song can be a better match, so the scan ends here.
        if (!artist)
            return song;
        const auto albumArtist = song->albumArtistName();
        // An album artist that is present decides alone: when it differs from the wanted name, the
        // track artist is not tried.
        if (equalIgnoringCase(albumArtist ? albumArtist : song->artistName(), *artist))
            return song;
        if (!titleOnly)
            titleOnly = song;
    }
    return titleOnly;
}

// An entity that is none of these four kinds is reported as unknown.
MediaItemType typeOf(const MediaEntity& entity)
{
    if (dynamic_cast<const Artist*>(&entity))
        return MediaItemType::artist;
    if (dynamic_cast<const Album*>(&entity))
        return MediaItemType::album;
    if (dynamic_cast<const Playlist*>(&entity))
        return MediaItemType::playlist;
    if (dynamic_cast<const Song*>(&entity))
        return MediaItemType::song;
    return MediaItemType::unknown;
}
} // namespace

const QString& TolvaIntents::shuffleAllIdentifier()
{
    // A local static is built once even when several threads ask first at the same time, and the
    // returned reference stays good afterwards.
    static const QString identifier = QStringLiteral("ShuffleAllIntent");
    return identifier;
}

// A search without a media name finds nothing, even when it carries an album or artist name. Those
// two narrow the lookup for songs only; the other types go by the media name alone.
MediaEntityPtr TolvaIntents::entityFor(const MediaSearch& search)
{
    if (!search.mediaName)
        return nullptr;
    const QString& name = *search.mediaName;
    LibraryAccess& library = *library_;
    switch (search.mediaType) {
    case MediaItemType::song:
        return firstOf(library.searchSongRecords(name, search.albumName, search.artistName));
    case MediaItemType::album:
        return firstOf(library.searchAlbums(name));
    case MediaItemType::artist:
        return firstOf(library.searchArtists(name));
    case MediaItemType::genre:
        return firstOf(library.genresNamed(name));
    case MediaItemType::playlist:
        return firstOf(library.playlistsNamed(name));
    // The types music and unknown leave the switch for the general search below, where a found
    // entity is preferred over the first found song.
    default:
        break;
    }
    LibraryAccess::SearchResult result = library.search(name);
    return result.entity ? result.entity : firstOf(result.songs);
}

// Runs one lookup per kind of target and returns none at the first thing missing: the identifier,
// a readable URL, the entity or its songs. The caller needs only one check.
std::optional<TolvaIntents::ItemSongs> TolvaIntents::songsFor(const MediaItem& item)
{
    if (!item.identifier)
        return std::nullopt;
    const auto target = EntityUrl::parse(*item.identifier);
    if (!target)
        return std::nullopt;
    LibraryAccess& library = *library_;
    using Kind = EntityUrl::Target::Kind;
    switch (target->kind) {
    case Kind::album:
        // The temporary pointer lives until the full expression ends, so the raw pointer is good
        // while songsOf reads it.
        return songsOf(library.album(target->text, target->artist).get(), false);
    case Kind::artist: {
        const ArtistPtr artist = library.artistNamed(target->text);
        // Shuffles by default only when the artist has more than one album: one album plays in
        // order, two are shuffled.
        return songsOf(artist.get(), artist && artist->albums().size() > 1);
    }
    case Kind::playlist:
        // A playlist target falls back to a genre of the same name, shuffled by default, when no
        // playlist has it. A playlist that exists but is empty does not fall back; it gives none.
        if (const PlaylistPtr playlist = firstOf(library.playlistsNamed(target->text)))
            return songsOf(playlist.get(), false);
        return songsOf(firstOf(library.genresNamed(target->text)).get(), true);
    case Kind::songById:
        if (SongPtr song = library.songForId(target->text))
            return ItemSongs{{std::move(song)}, false};
        return std::nullopt;
    case Kind::songByTitle:
        if (SongPtr song = songTitled(library.cachedDatabaseSongs(), target->text, target->artist))
            return ItemSongs{{std::move(song)}, false};
        return std::nullopt;
    }
    return std::nullopt;
}

MediaItem TolvaIntents::mediaItemFor(const MediaEntity& entity, std::optional<QByteArray> artwork)
{
    MediaItem item;
    // This is the form songsFor parses, so the item can later be handed back as a play request.
    item.identifier = EntityUrl::forEntity(entity);
    item.type = typeOf(entity);
    if (const auto* song = dynamic_cast<const Song*>(&entity)) {
        item.title = song->title();
        item.artist = song->artistName();
    } else if (const auto* album = dynamic_cast<const Album*>(&entity)) {
        item.title = album->title();
        item.artist = album->artistName();
    } else {
        item.title = entity.name();
    }
    item.artwork = std::move(artwork);
    return item;
}

// The entity must not be null, since it is dereferenced on both paths. The representative song is
// the entity itself when it is a song, or else the first song of a collection.
void TolvaIntents::mediaItemsFor(const MediaEntityPtr& entity, const std::function<void(MediaItem)>& completion)
{
    SongPtr representative = std::dynamic_pointer_cast<Song>(entity);
    if (!representative) {
        if (const auto* collection = dynamic_cast<const CollectionEntity*>(entity.get()))
            representative = firstOf(collection->songs());
    }
    // Without a song or an artwork source the completion runs before this method returns, so
    // callers must cope with an immediate answer as well as a later one.
    if (!representative || !artwork_) {
        completion(mediaItemFor(*entity, std::nullopt));
        return;
    }
    const bool isArtist = dynamic_cast<const Artist*>(entity.get()) != nullptr;
    const bool isAlbum = dynamic_cast<const Album*>(entity.get()) != nullptr;
    // The callback holds its own shared reference to the entity, which may be needed after the
    // caller has let go of its own.
    artwork_->artworkForIntent(
        representative, isArtist, isAlbum,
        [entity, completion](std::optional<QByteArray> artwork) { completion(mediaItemFor(*entity, std::move(artwork))); });
}

void TolvaIntents::donatePlayInteraction(const MediaEntityPtr& entity)
{
    // The null check belongs here because mediaItemsFor dereferences the entity.
    if (entity)
        mediaItemsFor(entity, [](const MediaItem&) {});
}

MediaItem TolvaIntents::shuffleAllMediaItem()
{
    MediaItem item;
    item.identifier = shuffleAllIdentifier();
    item.title = VeskKitCore::localizedString(QStringLiteral("All"), QStringLiteral("Localizable"));
    item.type = MediaItemType::music;
    return item;
}

void TolvaIntents::resolveMediaItems(const PlayMediaIntent& intent,
                                     const std::function<void(std::vector<MediaItemResolution>)>& completion)
{
    // Items already carried are echoed without a library lookup; one that names nothing is only
    // found out in handlePlayMedia, which answers failure.
    if (!intent.mediaItems.empty()) {
        std::vector<MediaItemResolution> resolutions;
        for (const auto& item : intent.mediaItems)
            resolutions.push_back({MediaItemResolution::Kind::success, item});
        completion(std::move(resolutions));
        return;
    }
    const MediaEntityPtr entity = intent.mediaSearch ? entityFor(*intent.mediaSearch) : nullptr;
    if (!entity) {
        completion({MediaItemResolution{MediaItemResolution::Kind::unsupported, std::nullopt}});
        return;
    }
    mediaItemsFor(entity, [completion](MediaItem item) {
        completion({MediaItemResolution{MediaItemResolution::Kind::success, std::move(item)}});
    });
}

// The closure copies the weak pointer instead of capturing this, so a posted call does not depend
// on the handler still existing. Locking inside the closure keeps the player alive until the call
// returns.
void TolvaIntents::onPlayer(std::function<void(PlayerControlling&)> call) const
{
    VeskKitCore::onMainQueue([player = player_, call = std::move(call)] {
        TOLVA_ASSERT_MAIN_THREAD();
        if (const auto living = player.lock())
            call(*living);
    });
}

// Calls the completion exactly once and before returning, on each path; handleUrl relies on that.
// A request without items can only resume playback.
void TolvaIntents::handlePlayMedia(const PlayMediaIntent& intent,
                                   const std::function<void(PlayMediaResponseCode)>& completion)
{
    if (intent.mediaItems.empty()) {
        if (intent.resumePlayback) {
            onPlayer([](PlayerControlling& player) { player.play(); });
            completion(PlayMediaResponseCode::success);
        } else {
            completion(PlayMediaResponseCode::failure);
        }
        return;
    }
    // Only the first item is played; further ones are ignored.
    const MediaItem& item = intent.mediaItems.front();
    if (!item.identifier) {
        completion(PlayMediaResponseCode::failure);
        return;
    }
    // Compared before songsFor is tried, because this identifier is a fixed word and not an entity
    // URL.
    if (*item.identifier == shuffleAllIdentifier()) {
        onPlayer([](PlayerControlling& player) { player.shufflePlayAll(nullptr, false); });
        completion(PlayMediaResponseCode::success);
        return;
    }
    auto found = songsFor(item);
    if (!found) {
        completion(PlayMediaResponseCode::failure);
        return;
    }
    // An explicit choice wins over the default. For an artist with two albums, no choice means
    // shuffled, while playShuffled set to false keeps the order.
    const bool shuffled = intent.playShuffled.value_or(found->shuffleByDefault);
    SongList songs = std::move(found->songs);
    switch (intent.playbackQueueLocation) {
    case PlaybackQueueLocation::next:
    case PlaybackQueueLocation::later: {
        // addToQueue is given no shuffle flag, so the order has to be settled before the songs are
        // handed over. On the other branch playSongs receives the flag instead.
        if (shuffled)
            std::shuffle(songs.begin(), songs.end(), *QRandomGenerator::system());
        const bool afterCurrent = intent.playbackQueueLocation == PlaybackQueueLocation::next;
        onPlayer([songs, afterCurrent](PlayerControlling& player) { player.addToQueue(songs, afterCurrent); });
        break;
    }
    // The locations now and unknown both start playback at once.
    default:
        // A single song starts a shuffle of the whole library with it.
        if (songs.size() == 1)
            onPlayer([song = songs.front()](PlayerControlling& player) { player.shufflePlayAll(song, false); });
        else
            onPlayer([songs, shuffled](PlayerControlling& player) { player.playSongs(songs, nullptr, shuffled); });
        break;
    }
    completion(PlayMediaResponseCode::success);
}

PlayMediaResponseCode TolvaIntents::handleUrl(const QUrl& url)
{
    PlayMediaIntent intent;
    MediaItem item;
    item.identifier = url.toString(QUrl::FullyEncoded);
    intent.mediaItems.push_back(std::move(item));
    // Captured by reference, which works only because handlePlayMedia answers before it returns.
    // An override that answered later would write to a dead variable.
    PlayMediaResponseCode response = PlayMediaResponseCode::failure;
    handlePlayMedia(intent, [&response](PlayMediaResponseCode code) { response = code; });
    return response;
}

// The object must be owned by a shared_ptr; otherwise the weak pointer is empty and `done` is
// never called.
void TolvaIntents::playUrl(const QUrl& url, std::function<void(bool played)> done)
{
    // A handler gone meanwhile (the program ending) answers nothing.
    VeskKitCore::inBackground([weak = weak_from_this(), url, done = std::move(done)]() mutable {
        // The strong reference keeps the handler alive until handleUrl has finished on the worker.
        const auto self = weak.lock();
        if (!self)
            return;
        const bool played = self->handleUrl(url) == PlayMediaResponseCode::success;
        VeskKitCore::onMainQueue([played, done = std::move(done)] { done(played); });
    });
}

} // namespace Tolva
