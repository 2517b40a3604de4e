#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace Tolva {

class HybridPlayer;
class LibraryActions;
class Library;

// Why an action asked for by name could not run; its message names what was asked for.
class IntentError : public std::exception {
public:
    enum class Code { albumNotFound, artistNotFound, playlistNotFound, playlistEmpty };

    IntentError(Code code, QString name);
    Code code() const { return code_; }
    const QString& name() const { return name_; }
    QString message() const;
    // The D-Bus error name a caller on the bus receives ("org.tolva.Tolva.Error.AlbumNotFound", ...).
    QString busErrorName() const;
    const char* what() const noexcept override { return what_.constData(); }

private:
    Code code_;
    QString name_;
    QByteArray what_;
};

// What the actions drive. The launch hands in its player's play actions; tests hand in their own.
struct IntentPlayback {
    std::function<void()> shuffleAll;
    std::function<void()> playPause;
    std::function<void(const AlbumPtr&)> playAlbum;       // from its first song, in album order
    std::function<void(const ArtistPtr&)> playArtist;     // all the artist's songs, shuffled
    std::function<void(const PlaylistPtr&)> playPlaylist; // in order, from the start
    std::function<void()> skipToNext;
    std::function<void()> likeCurrentSong; // nothing without a current song

    // The like goes through `likes`.
    static IntentPlayback onPlayer(std::weak_ptr<HybridPlayer> player, std::weak_ptr<LibraryActions> likes);
};

// The seven actions other programs may run (the program's D-Bus methods): they only find library
// items by name and hand them to the play actions. Finding reads the library and may run on any
// thread; everything else runs on the main thread.
class IntentActions {
public:
    IntentActions(std::weak_ptr<Library> library, IntentPlayback playback)
        : library_(std::move(library)), playback_(std::move(playback))
    {
    }

    void shuffleAllSongs();
    void playPause();
    // The identifier is an album entity's; a failure names the title it carries.
    void playAlbum(const QString& albumIdentifier);
    void playArtist(const QString& name);
    // An exact name wins; else the first playlist whose name contains it, ignoring case. A playlist
    // without songs is an error and leaves the queue as it is.
    void playPlaylist(const QString& name);
    void skipTrack();
    void likeCurrentSong();

    std::shared_ptr<Library> library() const { return library_.lock(); }

    // Each throws the item's IntentError when nothing is found; findPlaylist also when the playlist is empty.
    AlbumPtr findAlbum(const QString& albumIdentifier) const;
    ArtistPtr findArtist(const QString& name) const;
    PlaylistPtr findPlaylist(const QString& name) const;
    void play(const AlbumPtr& album) { if (playback_.playAlbum) playback_.playAlbum(album); }
    void play(const ArtistPtr& artist) { if (playback_.playArtist) playback_.playArtist(artist); }
    void play(const PlaylistPtr& playlist) { if (playback_.playPlaylist) playback_.playPlaylist(playlist); }

private:
    static void run(const std::function<void()>& action)
    {
        if (action)
            action();
    }

    std::weak_ptr<Library> library_;
    IntentPlayback playback_;
};

} // namespace Tolva
