/*
 * Gives the car tests a player, an artwork source and a small library that they control, wired
 * together as the services the car code takes. The car code calls into the fakes: the player
 * writes its commands down as text or changes its plain fields, and the artwork source keeps each
 * request until the test answers it. A test acts, calls finishWork() so that queued work gets
 * done, and then compares the recorded calls, the artwork count or the row texts. The services
 * point into the fixture's own artwork fake, so they must not be used after the fixture is gone.
 */
#pragma once

#include "Tolva/Car/CarLibraryUI.h"
#include "Tolva/Car/CarServices.h"
#include "Tolva/Car/CarTemplates.h"

#include "TolvaCore/Playback/Player/PlayerEvents.h"
#include "TolvaCore/Playback/Queue/QueueEvents.h"

#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include "../Browse/BrowseTesting.h"

#include <QCoreApplication>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>

namespace CarTesting {

// Records what the car asks of the player; the current song and modes are set by the test.
class FakePlayback final : public Tolva::Car::CarPlayback {
public:
    Tolva::SongPtr current;
    bool playing = false;
    Tolva::RepeatMode repeat = Tolva::RepeatMode::off;
    bool shuffle = false;
    // The commands in the order they came, as "name" or "name:arguments". The setters for repeat,
    // shuffle and favorite are not written here; a test reads their effect from the fields or from
    // the song.
    QStringList calls;
    // Owned here while the car code gets plain pointers, so the fake must outlive whatever listens
    // to it.
    std::unique_ptr<Tolva::PlayerEvents> playerEvents = std::make_unique<Tolva::PlayerEvents>();
    std::unique_ptr<Tolva::QueueEvents> playQueueEvents = std::make_unique<Tolva::QueueEvents>();

    Tolva::SongPtr currentSong() const override { return current; }
    bool isPlaying() const override { return playing; }
    Tolva::RepeatMode repeatMode() const override { return repeat; }
    Tolva::PlayerEvents* events() const override { return playerEvents.get(); }
    Tolva::QueueEvents* queueEvents() const override { return playQueueEvents.get(); }
    // Only the field changes and no event is sent. A test that wants the car to notice must emit
    // one itself.
    void setRepeatMode(Tolva::RepeatMode mode) override { repeat = mode; }
    bool isShuffleEnabled() const override { return shuffle; }
    void setShuffleEnabled(bool enabled) override { shuffle = enabled; }
    void setFavorite(const Tolva::SongPtr& song, bool favorite) override { song->setFavorite(favorite); }
    void play() override { calls << QStringLiteral("play"); }
    void togglePlayPause() override { calls << QStringLiteral("toggle"); }
    void skipToNext() override { calls << QStringLiteral("next"); }
    void skipToPrevious() override { calls << QStringLiteral("previous"); }
    void shufflePlayAll(const Tolva::SongPtr& startWith) override
    {
        // Without a song to start with, the record ends at the colon: "shuffleAll:".
        calls << QStringLiteral("shuffleAll:") + (startWith ? startWith->title().value_or(QString()) : QString());
    }
    void playArtist(const Tolva::ArtistPtr& artist, std::optional<std::int64_t> startingAt) override
    {
        // -1 stands for no starting position, so an artist played from no given place reads
        // "artist:New Order:-1".
        calls << QStringLiteral("artist:%1:%2").arg(artist->name().value_or(QString())).arg(startingAt.value_or(-1));
    }
    void playAlbum(const Tolva::AlbumPtr& album, std::optional<std::int64_t> startingAt, bool skippingPrompt) override
    {
        // A bool prints as 0 or 1: Mezzanine without a start, skipping the prompt, is
        // "album:Mezzanine:-1:1".
        calls << QStringLiteral("album:%1:%2:%3")
                     .arg(album->title().value_or(QString()))
                     .arg(startingAt.value_or(-1))
                     .arg(skippingPrompt);
        // Also moves the current song, as a player would. The start is held within the album: with
        // two songs, 5 gives the second, while -3 or no start gives the first. An empty album
        // leaves the current song as it was.
        const Tolva::SongList songs = album->songs();
        if (!songs.empty())
            current =
                songs[std::size_t(std::clamp<std::int64_t>(startingAt.value_or(0), 0, std::int64_t(songs.size()) - 1))];
    }
    void continueAlbum(const Tolva::AlbumPtr& album) override
    {
        calls << QStringLiteral("continue:") + album->title().value_or(QString());
    }
    void playPlaylist(const Tolva::PlaylistPtr& playlist, bool shuffled,
                      std::optional<std::int64_t> startingAt) override
    {
        calls << QStringLiteral("playlist:%1:%2:%3")
                     .arg(playlist->name().value_or(QString()))
                     .arg(shuffled)
                     .arg(startingAt.value_or(-1));
    }
};

// Keeps every artwork request; the test answers or counts them.
struct FakeArtwork {
    // The operation is shared with the caller, so a cancel made by the car is seen here when the
    // requests are answered.
    struct Asked {
        Tolva::ArtworkRequest request;
        Tolva::ArtworkCompletion completion;
        std::shared_ptr<Tolva::ArtworkOperation> operation;
    };
    // Guards the list of requests, which may be added to from another thread than the one counting
    // or answering.
    std::mutex mutex;
    std::vector<Asked> asked;

    Tolva::Car::CarArtworkSource source()
    {
        // Captures this, so the source may be called only while the FakeArtwork exists.
        return [this](const Tolva::ArtworkRequest& request, Tolva::ArtworkCompletion completion) {
            auto operation = std::make_shared<Tolva::ArtworkOperation>();
            std::lock_guard lock(mutex);
            asked.push_back({request, std::move(completion), operation});
            return operation;
        };
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return asked.size();
    }
    // Answers every request not cancelled with a plain image.
    void answerAll(QColor color = Qt::red)
    {
        std::vector<Asked> now;
        {
            std::lock_guard lock(mutex);
            // The completions run on a copy, after the lock is released. One that asks for more
            // artwork would otherwise lock the same mutex again and hang; its new request waits
            // for the next call. The list is never emptied, so count() is a running total and a
            // second call answers the earlier requests again.
            now = asked;
        }
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(color);
        for (auto& one : now)
            if (!one.operation->isCancelled())
                one.completion(image, QUrl());
    }
};

// A library of three artists and seven albums, a fake player and a fake image manager.
class CarFixture : public LibraryTesting::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // Two albums, "Power, Corruption & Lies" and "Mezzanine", hold two songs and the others
        // one. "Protection" is both a song and an album title.
        saveRows({BrowseTesting::browseRow("1", "Blue Monday", "New Order", "Power, Corruption & Lies", 1),
                  BrowseTesting::browseRow("2", "Age of Consent", "New Order", "Power, Corruption & Lies", 2),
                  BrowseTesting::browseRow("3", "Ceremony", "New Order", "Substance", 1),
                  BrowseTesting::browseRow("4", "Teardrop", "Massive Attack", "Mezzanine", 1),
                  BrowseTesting::browseRow("5", "Angel", "Massive Attack", "Mezzanine", 2),
                  BrowseTesting::browseRow("6", "Unfinished Sympathy", "Massive Attack", "Blue Lines", 1),
                  BrowseTesting::browseRow("7", "Protection", "Massive Attack", "Protection", 1),
                  BrowseTesting::browseRow("8", "Karmacoma", "Massive Attack", "Karmacoma EP", 1),
                  BrowseTesting::browseRow("9", "Zebra", "Beach House", "Teen Dream", 1)});
        bumpVersion();
        settle();
        services.library = library;
        services.playback = playback;
        services.artwork = artwork.source();
    }

    // Background reads, the main queue and Qt's own events until all are quiet.
    void finishWork()
    {
        // Finished background work can post to the main queue, which can post Qt events or start
        // new background work, so one pass is not enough. Six rounds follow such a chain without
        // risking an endless loop.
        for (int round = 0; round < 6; ++round) {
            VeskKitCore::waitForBackgroundWork();
            time.runPending();
            QCoreApplication::processEvents();
        }
    }

    // Gives the first album with exactly this title, or null when there is none.
    Tolva::AlbumPtr album(const QString& title)
    {
        for (const auto& candidate : library->albums())
            if (candidate->title() == title)
                return candidate;
        return nullptr;
    }
    Tolva::SongPtr song(const QString& title)
    {
        for (const auto& candidate : library->songs())
            if (candidate->title() == title)
                return candidate;
        return nullptr;
    }

    std::shared_ptr<FakePlayback> playback = std::make_shared<FakePlayback>();
    // Declared before the services, so it is destroyed after them and the source they hold never
    // outlives it.
    FakeArtwork artwork;
    Tolva::Car::CarServices services;
};

// The texts of a section's rows (strips by their title), making them.
inline QStringList texts(Tolva::Car::CarListSection& section)
{
    // Goes through rowAt(), so every row of a lazy section gets made. A row that is neither a list
    // item nor a strip adds nothing, which leaves the result shorter than the count.
    QStringList result;
    for (int index = 0; index < section.count(); ++index) {
        Tolva::Car::CarRow* row = section.rowAt(index);
        if (auto* item = qobject_cast<Tolva::Car::CarListItem*>(row))
            result << item->text().value_or(QString());
        else if (auto* strip = qobject_cast<Tolva::Car::CarImageRowItem*>(row))
            result << QStringLiteral("[") + strip->title() + QStringLiteral("]");
    }
    return result;
}

inline Tolva::Car::CarListItem* item(Tolva::Car::CarListTemplate& list, int section, int row)
{
    // A section index out of range throws from at(). A row of another kind, such as a strip, gives
    // null.
    return qobject_cast<Tolva::Car::CarListItem*>(list.sections().at(std::size_t(section))->rowAt(row));
}

} // namespace CarTesting
