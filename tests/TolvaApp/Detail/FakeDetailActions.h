/*
 * Stands in for the actions behind menus and pages, so a test can check what was asked for without
 * a player or dialogs. Requests append a text to one shared list, while the two getters just hand
 * back fields the test fills in. Questions take a second step: the callback is wrapped in a reply
 * that either runs at once or is held for the test to run. A few requests also change the song or
 * playlist they are given, so code that reads the model afterwards sees the effect.
 */
#pragma once

#include "Tolva/Common/LibraryMenuActions.h"

#include "TolvaCore/Playlists/UserPlaylist.h"
#include "TolvaModel/Entities/Song.h"

#include <QStringList>

#include <functional>

namespace DetailTesting {

// Records what the menus and pages ask for, in order, as "call:argument" texts; answers questions the
// way the test sets them.
class FakeDetailActions final : public Tolva::LibraryMenuActions {
public:
    QStringList calls;
    Tolva::SongPtr playing;
    qint64 instantCount = 0;
    // Read when the reply runs, not when the question is asked, so a test holding a reply can
    // still change it.
    bool confirms = true;           // what the user answers to a question
    // Holds one reply: a second question replaces it, and running it does not clear it. It
    // captures this object, so it must run while the object is alive.
    std::function<void()> pendingConfirmation; // a question not answered yet, when answersLater
    bool answersLater = false;

    // An untitled song adds an empty name, so the commas still show how many songs came: "A",
    // untitled, "B" gives "A,,B".
    static QString titles(const Tolva::SongList& songs)
    {
        QStringList names;
        for (const Tolva::SongPtr& song : songs)
            names << song->title().value_or(QString());
        return names.join(QLatin1Char(','));
    }

    Tolva::SongPtr currentSong() const override { return playing; }
    qint64 instantPlaylistCount() const override { return instantCount; }
    void setFavorite(bool favorite, const Tolva::SongList& songs) override
    {
        // The bool prints as 1 or 0, as in "favorite:1:A,B". Titles are filled in last, so a "%1"
        // inside a title stays as it is.
        calls << QStringLiteral("favorite:%1:%2").arg(favorite).arg(titles(songs));
        for (const auto& song : songs)
            song->setFavorite(favorite);
    }
    // Unlike setFavorite, this leaves the songs unchanged; so does setHidden.
    void setSkipWhenShuffling(bool skip, const Tolva::SongList& songs) override
    {
        calls << QStringLiteral("skip:%1:%2").arg(skip).arg(titles(songs));
    }
    void setHidden(bool hidden, const Tolva::SongList& songs) override
    {
        calls << QStringLiteral("hidden:%1:%2").arg(hidden).arg(titles(songs));
    }
    void confirm(const QString& title, const QString&, const QString&, bool, std::function<void()> confirmed) override
    {
        calls << QStringLiteral("ask:") + title;
        // A "no" drops the callback without calling it.
        answer([confirmed = std::move(confirmed), this] {
            if (confirms)
                confirmed();
        });
    }
    void deleteSongs(const Tolva::SongList& songs, std::function<void(bool)> answered) override
    {
        calls << QStringLiteral("delete:") + titles(songs);
        // The callback runs for "no" as well, with false, unlike in confirm.
        answer([answered = std::move(answered), this] { answered(confirms); });
    }
    void openGetInfo(const Tolva::SongList& songs) override { calls << QStringLiteral("info:") + titles(songs); }
    void addToPlaylist(const Tolva::SongList& songs) override { calls << QStringLiteral("addTo:") + titles(songs); }
    void removeFromPlaylist(const std::shared_ptr<Tolva::UserPlaylist>& playlist, std::vector<qint64> indexes) override
    {
        // The text is built first because the indexes are moved into removeAt afterwards. The
        // playlist really loses the entries, so it must not be null.
        QStringList shown;
        for (const qint64 index : indexes)
            shown << QString::number(index);
        calls << QStringLiteral("remove:") + shown.join(QLatin1Char(','));
        playlist->removeAt(std::move(indexes));
    }
    void play(const Tolva::SongList& songs, Tolva::PlayActions::PlayWhen when, bool shuffled) override
    {
        // The moment to play is recorded as the enum's number, so reordering its values changes
        // the expected texts.
        calls << QStringLiteral("play:%1:%2:%3").arg(static_cast<int>(when)).arg(shuffled).arg(titles(songs));
    }
    void playAlbum(const Tolva::AlbumPtr&, std::optional<qint64> startingAt) override
    {
        // No index gives "playAlbum:start", which stays distinct from index 0, "playAlbum:0".
        calls << QStringLiteral("playAlbum:%1").arg(startingAt ? QString::number(*startingAt) : QStringLiteral("start"));
    }
    void playCollection(const std::shared_ptr<Tolva::CollectionEntity>&, std::optional<bool> shuffled,
                        std::optional<qint64> startingAt) override
    {
        // Unset values fall back to 0 and -1, giving "playCollection:0:-1"; an unset shuffle
        // therefore reads the same as false.
        calls << QStringLiteral("playCollection:%1:%2").arg(shuffled.value_or(false)).arg(startingAt.value_or(-1));
    }
    void addToQueue(const Tolva::SongList& songs) override { calls << QStringLiteral("queue:") + titles(songs); }
    void continueAlbum(const Tolva::AlbumPtr&) override { calls << QStringLiteral("continueAlbum"); }
    void showArtist(const Tolva::ArtistPtr&) override { calls << QStringLiteral("showArtist"); }
    void showAlbum(const Tolva::AlbumPtr&) override { calls << QStringLiteral("showAlbum"); }
    void showInFileManager(const Tolva::SongList& songs) override { calls << QStringLiteral("reveal:") + titles(songs); }
    void copyFilePaths(const Tolva::SongList& songs) override { calls << QStringLiteral("copy:") + titles(songs); }
    void downloadFromPeer(const Tolva::SongList& songs) override { calls << QStringLiteral("import:") + titles(songs); }
    void renamePlaylist(const Tolva::PlaylistPtr&) override { calls << QStringLiteral("rename"); }
    void duplicatePlaylist(const Tolva::PlaylistPtr&) override { calls << QStringLiteral("duplicate"); }
    void exportPlaylist(const Tolva::PlaylistPtr&) override { calls << QStringLiteral("export"); }
    void deletePlaylist(const std::shared_ptr<Tolva::UserPlaylist>&, std::function<void()> confirmed) override
    {
        calls << QStringLiteral("deletePlaylist");
        // Nothing is deleted here; a "yes" only runs the callback.
        answer([confirmed = std::move(confirmed), this] {
            if (confirms)
                confirmed();
        });
    }

private:
    void answer(std::function<void()> reply)
    {
        if (answersLater)
            pendingConfirmation = std::move(reply);
        else
            reply();
    }
};

// The file URL comes from the title alone, so two songs with the same title share one URL.
inline Tolva::SongPtr makeSong(const QString& title, const QString& artist = QString(), const QString& album = QString(),
                               int track = 0, double duration = 180)
{
    Tolva::Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/") + title + QStringLiteral(".mp3"));
    parameters.title = title;
    // An empty artist or album leaves the field untouched instead of storing an empty text. The
    // track number is stored even when it is 0.
    if (!artist.isEmpty())
        parameters.artistName = artist;
    if (!album.isEmpty())
        parameters.albumTitle = album;
    parameters.albumTrackNumber = track;
    parameters.playbackDuration = duration;
    return std::make_shared<Tolva::Song>(parameters);
}

// A song of the system music library: not a file of ours.
class SystemSong final : public Tolva::Song {
public:
    using Song::Song;
    // Holds whatever URL the song was built with, even a local file.
    bool isSystemLibraryItem() const override { return true; }
};

} // namespace DetailTesting
