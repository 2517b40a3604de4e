/*
 * Builds plain songs, keeps them in an in-memory library and installs that library around each
 * test that uses the fixture. Songs put into the library are found directly or through its
 * reference manager, whose resolver calls back into the same indexed lookup, so both routes are
 * counted and can be made to fail together. Results that come from the manager's background work
 * need drainBackground() before a test looks at them. The song list is read and replaced under one
 * mutex by the library's methods, while the other maps and lists are unlocked and are best filled
 * before concurrent work starts.
 */
#pragma once

#include "TolvaCore/Foundation/LibraryAccess.h"
#include "TolvaCore/References/SongRefManager.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include "Support/TemporaryHome.h"
#include "Support/VirtualTime.h"

#include "VeskKitCore/Dispatch/ConcurrentQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace CoreTest {

using namespace Tolva;

// One name fills both the artist and the album artist. The file name defaults to the title, so a
// song titled "One" gets /music/One.mp3; two songs with the same title need different `file`
// values to have different addresses.
inline SongPtr makeSong(const QString& title, const std::optional<QString>& albumArtist = QStringLiteral("Artist"),
                        const std::optional<QString>& album = QStringLiteral("Album"), int track = 0,
                        const QString& file = {})
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/") + (file.isEmpty() ? title : file) + ".mp3");
    parameters.title = title;
    parameters.artistName = albumArtist;
    parameters.albumArtistName = albumArtist;
    parameters.albumTitle = album;
    parameters.albumTrackNumber = track;
    return std::make_shared<Song>(parameters);
}

// A library in memory: its songs answer the indexed lookup (absent fields match anything), and every
// other call answers from the maps a test fills. Counts the calls tests look at. Its song references
// resolve through that lookup.
class FakeLibrary final : public LibraryAccess {
public:
    // The resolver captures a raw `this`, so no reference may be resolved through the manager once
    // the library is gone. As the first member it is also built before the songs and the mutex
    // that the lookup uses, so nothing may resolve during construction.
    const std::shared_ptr<SongRefManager> refs = SongRefManager::make([this](const SongRefKey& key) {
        return indexedSong(key.songTitle, key.albumArtistName, key.albumTitle, key.trackNumber);
    });
    SongList songs;
    std::map<QString, AlbumPtr> albums;
    std::map<QString, ArtistPtr> artists;
    PlaylistList playlists;
    PlaylistList genres;
    // The state and counters are atomic so that background work can read or raise them while the
    // test thread looks at them.
    std::atomic<CleanUpReadiness> readiness{CleanUpReadiness::ready};
    std::atomic<std::uint64_t> readFailures{0};
    // Every lookup fails (and is counted as a failed read) while set.
    std::atomic<bool> failingReads{false};
    std::atomic<std::uint64_t> version{0};
    std::atomic<int> lookups{0};
    std::atomic<int> announcements{0};
    std::atomic<int> saves{0};
    std::vector<std::pair<SongPtr, std::optional<LibraryEntityModificationReason>>> modifications;
    std::vector<std::pair<SongPtr, bool>> userMetadata;
    std::vector<QString> lyricsSaves;
    SongList searchResults;
    SearchResult searchResult;
    mutable std::mutex mutex;

    // Replaces the list under the lock that the lookups take, so it can be called while background
    // work is resolving references.
    void setSongs(SongList newSongs)
    {
        std::lock_guard lock(mutex);
        songs = std::move(newSongs);
    }

    SongPtr indexedSong(const std::optional<QString>& title, const std::optional<QString>& albumArtistName,
                        const std::optional<QString>& albumTitle, std::optional<qint64> trackNumber) override
    {
        // Counted before the failure check, so a lookup that fails raises both this counter and
        // the failure count.
        ++lookups;
        // The result is null here just as for a song that is not there; the risen failure count is
        // what lets a caller tell a failed read from a missing song.
        if (failingReads) {
            ++readFailures;
            return nullptr;
        }
        std::lock_guard lock(mutex);
        for (const auto& song : songs) {
            // A field is compared only when the caller gives it, and the first match in list order
            // wins. With two songs titled "A" on albums X and Y, asking for the title alone
            // returns whichever was listed first, while adding album Y returns the second. A given
            // track number of 0 is compared like any other number, and a lookup with no fields
            // returns the first song.
            if ((title && song->title() != title) || (albumArtistName && song->albumArtistName() != albumArtistName) ||
                (albumTitle && song->albumTitle() != albumTitle) ||
                (trackNumber && song->albumTrackNumber() != *trackNumber))
                continue;
            return song;
        }
        return nullptr;
    }
    std::shared_ptr<SongRefManager> songRefs() override { return refs; }
    std::uint64_t entityCacheVersion() override { return version.load(); }
    CleanUpReadiness referenceCleanUpReadiness() override { return readiness.load(); }
    std::uint64_t readFailureCount() override { return readFailures.load(); }
    void announcePlaylistsUpdated() override { ++announcements; }
    void saveUserPlaylists() override { ++saves; }
    // The work runs inside the call on the caller's thread, so its effects are there on return and
    // there is no queue to drain.
    void runOnDatabaseQueue(std::function<void()> work) override { work(); }
    ArtistPtr artistNamed(const QString& name) override
    {
        const auto found = artists.find(name);
        return found == artists.end() ? nullptr : found->second;
    }
    AlbumPtr album(const QString& title, const std::optional<QString>& artistName) override
    {
        // The key is the title, a bar and the artist, matched exactly and with case. Without an
        // artist it ends at the bar, the form under which addAlbum() stores its second entry.
        const auto found = albums.find(title + u'|' + artistName.value_or(QString()));
        return found == albums.end() ? nullptr : found->second;
    }
    void didModifySong(const SongPtr& song, std::optional<LibraryEntityModificationReason> reason) override
    {
        modifications.emplace_back(song, reason);
    }
    void applyUserMetadata(const SongPtr& song, bool bumps) override { userMetadata.emplace_back(song, bumps); }
    void saveLyrics(const QString& songId, const std::optional<QString>&, const std::optional<TimedLyrics>&) override
    {
        lyricsSaves.push_back(songId);
    }
    SongPtr songForId(const QString& identifier) override
    {
        std::lock_guard lock(mutex);
        for (const auto& song : songs) {
            if (song->identifier() == identifier)
                return song;
        }
        return nullptr;
    }
    SongList cachedDatabaseSongs() override
    {
        std::lock_guard lock(mutex);
        // Returns a copy made under the lock, so the caller can go through it while setSongs()
        // replaces the list.
        return songs;
    }
    PlaylistList playlistsNamed(const QString& text) override { return containing(playlists, text); }
    PlaylistList genresNamed(const QString& text) override { return containing(genres, text); }
    AlbumList searchAlbums(const QString& text) override
    {
        AlbumList found;
        for (const auto& [key, album] : albums) {
            // A missing title counts as empty text, so such an album is found only by an empty
            // search, which matches everything.
            if (album->title().value_or(QString()).contains(text, Qt::CaseInsensitive))
                found.push_back(album);
        }
        return found;
    }
    ArtistList searchArtists(const QString& text) override
    {
        ArtistList found;
        for (const auto& [name, artist] : artists) {
            if (name.contains(text, Qt::CaseInsensitive))
                found.push_back(artist);
        }
        return found;
    }
    SongList searchSongRecords(const QString&, const std::optional<QString>&, const std::optional<QString>&) override
    {
        // The answer is whatever the test stored, regardless of the query.
        return searchResults;
    }
    SearchResult search(const QString&) override { return searchResult; }

    void addAlbum(const AlbumPtr& album)
    {
        // Stored with and without the artist so that both kinds of lookup succeed: "Blue" by "Ann"
        // goes under "Blue|Ann" and "Blue|". A later album with the same title replaces the second
        // entry, so a lookup without an artist gives the one added last.
        albums[album->title().value_or(QString()) + u'|' + album->artistName().value_or(QString())] = album;
        albums[album->title().value_or(QString()) + u'|'] = album;
    }

private:
    static PlaylistList containing(const PlaylistList& list, const QString& text)
    {
        PlaylistList found;
        for (const auto& playlist : list) {
            if (playlist->name().value_or(QString()).contains(text, Qt::CaseInsensitive))
                found.push_back(playlist);
        }
        return found;
    }
};

// A fresh home, virtual time and the fake library installed, with its empty reference manager; what
// is made for it is handed `sharedLibrary`.
class CoreFixture : public ::testing::Test {
protected:
    // The members, including the library declared at the end of the class, are already built when
    // this body runs, so the address installed here is that of a complete object.
    CoreFixture() { LibraryAccess::installForTesting(&library); }

    ~CoreFixture() override
    {
        // Background work and its main-queue callbacks may still use the library, so they are
        // finished before it is uninstalled. The members are destroyed only after this body.
        drainBackground();
        time.runPending();
        LibraryAccess::installForTesting(nullptr);
    }

    // Waits for the reference manager's background work, then runs what it handed to the main queue.
    void drainBackground()
    {
        // The barrier returns once the work queued before it is done. Running the main queue first
        // would miss the callbacks that this work hands over.
        SongRefManager::backgroundOperationQueue().syncBarrier([] {});
        time.runPending();
    }

    // Counts the reference manager's announcements while the returned receiver lives.
    std::unique_ptr<QObject> countUpdates(int& counter)
    {
        // The receiver is the connection's context, so destroying it ends the counting. The
        // counter is captured by reference and must outlive it; a discarded return value would
        // count nothing.
        auto receiver = std::make_unique<QObject>();
        QObject::connect(&library.refs->events(), &SongRefEvents::cacheUpdated, receiver.get(), [&counter] { ++counter; });
        return receiver;
    }

    // A library as the parts that are handed one take it, without ownership: it outlives them.
    static std::shared_ptr<LibraryAccess> handed(LibraryAccess& access) { return {std::shared_ptr<LibraryAccess>(), &access}; }
    // This pointer owns nothing, so a weak pointer taken from it is expired from the start. Parts
    // that hold their library weakly need `sharedLibrary` instead.
    std::shared_ptr<LibraryAccess> handedLibrary() { return handed(library); }

    // Members are destroyed in reverse order, so the library and its reference manager go before
    // the virtual time and the temporary home.
    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    // Owned here, so the parts that hold it weakly reach it for the whole test.
    const std::shared_ptr<FakeLibrary> sharedLibrary = std::make_shared<FakeLibrary>();
    // Bound to the object above, so it has to stay declared after it.
    FakeLibrary& library = *sharedLibrary;
};

} // namespace CoreTest
