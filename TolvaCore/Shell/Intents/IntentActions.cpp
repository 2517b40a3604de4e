/*
 * Turns names and identifiers from outside into library items and hands them to the playback
 * callbacks. The item actions first call their find method, which throws an IntentError before
 * playback is touched, and then play(); the remaining actions go straight to their callback
 * through run(). onPlayer() builds those callbacks over weak pointers, and the library is held
 * weakly too, so none of this keeps the player, the likes or the library alive.
 */
#include "TolvaCore/Shell/Intents/IntentActions.h"

#include "TolvaCore/Foundation/LibraryActions.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Playback/Actions/PlayActions.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"
#include "TolvaCore/Shell/Intents/IntentEntities.h"
#include "TolvaModel/Entities/Playlist.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <algorithm>

namespace Tolva {

// what_ is made by message(), which reads code_ and name_, so it must stay declared after them:
// members are initialised in declaration order. Keeping the bytes in the error lets what() return
// a pointer that lives as long as the error does.
IntentError::IntentError(Code code, QString name)
    : code_(code), name_(std::move(name)), what_(message().toUtf8())
{
}

QString IntentError::message() const
{
    // The key is the text with the name as its one placeholder.
    const auto text = [this](const char* key) {
        // A translation has to keep the %1, or the name is lost. Untranslated, artistNotFound for
        // Dawn reads: Couldn't find “Dawn” in your library.
        return VeskKitCore::localizedString(QString::fromUtf8(key), QStringLiteral("Intents")).arg(name_);
    };
    switch (code_) {
    case Code::albumNotFound:
        return text("Couldn't find the album \u201C%1\u201D in your library.");
    case Code::artistNotFound:
        return text("Couldn't find \u201C%1\u201D in your library.");
    case Code::playlistNotFound:
        return text("Couldn't find the playlist \u201C%1\u201D in your library.");
    case Code::playlistEmpty:
        return text("The playlist \u201C%1\u201D has no songs.");
    }
    return {};
}

// These names are fixed and not localised, unlike message(), so a caller on the bus can match on
// them in any language. Renaming one breaks such callers.
QString IntentError::busErrorName() const
{
    switch (code_) {
    case Code::albumNotFound:
        return QStringLiteral("org.tolva.Tolva.Error.AlbumNotFound");
    case Code::artistNotFound:
        return QStringLiteral("org.tolva.Tolva.Error.ArtistNotFound");
    case Code::playlistNotFound:
        return QStringLiteral("org.tolva.Tolva.Error.PlaylistNotFound");
    case Code::playlistEmpty:
        return QStringLiteral("org.tolva.Tolva.Error.PlaylistEmpty");
    }
    return {};
}

IntentPlayback IntentPlayback::onPlayer(std::weak_ptr<HybridPlayer> weakPlayer, std::weak_ptr<LibraryActions> likes)
{
    IntentPlayback playback;
    playback.shuffleAll = [weakPlayer] {
        if (const auto player = weakPlayer.lock())
            player->shufflePlayAll(nullptr, false);
    };
    playback.playPause = [weakPlayer] { PlayActions(weakPlayer).playPauseToggle(); };
    playback.playAlbum = [weakPlayer](const AlbumPtr& album) { PlayActions(weakPlayer).playAlbum(album, 0, true); };
    playback.playArtist = [weakPlayer](const ArtistPtr& artist) { PlayActions(weakPlayer).playArtist(artist, true, 0); };
    playback.playPlaylist = [weakPlayer](const PlaylistPtr& playlist) { PlayActions(weakPlayer).playPlaylist(playlist, false, 0); };
    playback.skipToNext = [weakPlayer] {
        if (const auto player = weakPlayer.lock())
            player->skipToNext(false);
    };
    // Both pointers are locked for the whole call, so neither object can go away halfway. The like
    // is set to true and not toggled, so asking twice leaves the song liked.
    playback.likeCurrentSong = [weakPlayer, likes = std::move(likes)] {
        const auto player = weakPlayer.lock();
        const auto living = likes.lock();
        if (!player || !living)
            return;
        if (const SongPtr song = player->queue().currentSong())
            living->setFavorite(true, {song});
    };
    return playback;
}

// run() skips a callback that was left unset; calling an empty std::function would throw instead.
void IntentActions::shuffleAllSongs()
{
    run(playback_.shuffleAll);
}

void IntentActions::playPause()
{
    run(playback_.playPause);
}

void IntentActions::playAlbum(const QString& albumIdentifier)
{
    play(findAlbum(albumIdentifier));
}

void IntentActions::playArtist(const QString& name)
{
    play(findArtist(name));
}

void IntentActions::playPlaylist(const QString& name)
{
    play(findPlaylist(name));
}

// An identifier made of "Blue", the separator and "Ann" looks up the title Blue by Ann; plain
// "Blue" looks up the title with no artist. A library that is gone gives the same error as a
// missing album. The error carries the parsed title, so the separator does not show up in the
// message.
AlbumPtr IntentActions::findAlbum(const QString& albumIdentifier) const
{
    const AlbumEntity::Parsed parsed = AlbumEntity::parseIdentifier(albumIdentifier);
    const auto library = library_.lock();
    const AlbumPtr album = library ? library->search().album(parsed.title, parsed.artist) : nullptr;
    if (!album)
        throw IntentError(IntentError::Code::albumNotFound, parsed.title);
    return album;
}

ArtistPtr IntentActions::findArtist(const QString& name) const
{
    const auto library = library_.lock();
    const ArtistPtr artist = library ? library->search().artistNamed(name) : nullptr;
    if (!artist)
        throw IntentError(IntentError::Code::artistNotFound, name);
    return artist;
}

PlaylistPtr IntentActions::findPlaylist(const QString& name) const
{
    const auto library = library_.lock();
    const PlaylistList found = library ? library->search().playlistNamed(name) : PlaylistList{};
    // The name is an optional, so a playlist without one matches no text, not even an empty one.
    // If the search for "Mix" returns "Road Mix" and then "Mix", the second is chosen; for "mix"
    // neither is equal and the first is taken.
    const auto exact = std::find_if(found.begin(), found.end(), [&](const PlaylistPtr& playlist) {
        return playlist && playlist->name() == name;
    });
    const PlaylistPtr chosen = exact != found.end() ? *exact : (found.empty() ? nullptr : found.front());
    if (!chosen)
        throw IntentError(IntentError::Code::playlistNotFound, name);
    // Names the playlist that was found, not the text asked for: "mix" landing on an empty "Road
    // Mix" reports "Road Mix".
    if (chosen->songs().empty())
        throw IntentError(IntentError::Code::playlistEmpty, chosen->name().value_or(name));
    return chosen;
}

void IntentActions::skipTrack()
{
    run(playback_.skipToNext);
}

void IntentActions::likeCurrentSong()
{
    run(playback_.likeCurrentSong);
}

} // namespace Tolva
