#pragma once

#include "TolvaCore/Shell/Intents/MediaIntents.h"
#include "TolvaModel/Entities/EntityPointers.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace Tolva {

class IntentArtworkProviding;
class LibraryAccess;
class PlayerControlling;

// Answers play-media requests: turns a media item or a spoken search into library entities and
// their songs, and starts playback through the player it is handed or adds to the play queue. Playback
// changes are posted to the main queue and not awaited (once the player is gone they do nothing);
// requests may arrive on any thread. It also describes entities as media items (identifier, title,
// type, artist, artwork). Made by the launch once its player exists, and held shared: `playUrl`'s
// worker holds it weakly. It reads the library it is handed; without an artwork source its items carry
// no artwork.
class TolvaIntents : public std::enable_shared_from_this<TolvaIntents> {
public:
    TolvaIntents(std::shared_ptr<LibraryAccess> library, std::weak_ptr<PlayerControlling> player,
                 std::shared_ptr<IntentArtworkProviding> artwork)
        : library_(std::move(library)), player_(std::move(player)), artwork_(std::move(artwork))
    {
    }
    virtual ~TolvaIntents() = default;

    // "ShuffleAllIntent"
    static const QString& shuffleAllIdentifier();

    // One success per carried item; else the search's entity as one success; else unsupported.
    virtual void resolveMediaItems(const PlayMediaIntent& intent,
                                   const std::function<void(std::vector<MediaItemResolution>)>& completion);
    virtual void handlePlayMedia(const PlayMediaIntent& intent,
                                 const std::function<void(PlayMediaResponseCode)>& completion);

    struct ItemSongs {
        SongList songs;
        bool shuffleByDefault = false;
    };
    // None when the item names nothing the library has (or something without songs).
    virtual std::optional<ItemSongs> songsFor(const MediaItem& item);

    // The best library entity for a search, or none.
    MediaEntityPtr entityFor(const MediaSearch& search);
    // The entity described as a media item, with the given artwork.
    static MediaItem mediaItemFor(const MediaEntity& entity, std::optional<QByteArray> artwork);
    // The same with the artwork of the entity's representative song, answered asynchronously.
    void mediaItemsFor(const MediaEntityPtr& entity, const std::function<void(MediaItem)>& completion);

    // Donations only feed another platform's suggestions: the items are built and nothing is sent.
    void donatePlayInteraction(const MediaEntityPtr& entity);
    // The item of a shuffle of the whole library: titled "All", type music.
    static MediaItem shuffleAllMediaItem();

    // A "tolva" URL given to the program (on its command line or through its D-Bus method): plays
    // what it names as a play request of that one item.
    PlayMediaResponseCode handleUrl(const QUrl& url);
    // The same without waiting: the library is read on a worker, and `done` runs on the main thread, told
    // whether the URL named something the library has (playback has then been asked for).
    void playUrl(const QUrl& url, std::function<void(bool played)> done);

private:
    // Runs the call on the main queue with the player, when it is still there.
    void onPlayer(std::function<void(PlayerControlling&)> call) const;

    const std::shared_ptr<LibraryAccess> library_;
    const std::weak_ptr<PlayerControlling> player_;
    const std::shared_ptr<IntentArtworkProviding> artwork_;
};

} // namespace Tolva
