#pragma once

#include "Platform/Audio/RecordingAudioOutput.h"
#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Playback/Player/HybridPlayer.h"
#include "TolvaCore/Playback/Queue/Queue.h"
#include "TolvaModel/Entities/Song.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace PlaybackTesting {

// Keeps the alerts the player raises instead of showing them.
struct AlertRecorder final : Tolva::AlertPresenting {
    void presentOnTop(const Tolva::AlertDescription& alert) override { alerts.push_back(alert); }
    std::vector<Tolva::AlertDescription> alerts;
};

// Songs by identifier, resolved without a library; a song taken out no longer resolves.
class FakeSongSource final : public Tolva::QueueSongSource {
public:
    Tolva::SongPtr add(const QString& name, double duration = 200, const QString& path = {})
    {
        Tolva::Song::Parameters p;
        // Without a path the URL names a file that nothing here creates, which is enough for tests
        // that never need the sound itself.
        p.assetUrl = QUrl::fromLocalFile(path.isEmpty() ? QStringLiteral("/music/") + name + QStringLiteral(".mp3") : path);
        p.title = name;
        p.albumArtistName = QStringLiteral("Artist");
        p.albumTitle = QStringLiteral("Album");
        p.playbackDuration = duration;
        auto song = std::make_shared<Tolva::Song>(p);
        songs[song->identifier()] = song;
        return song;
    }
    void remove(const Tolva::SongPtr& song) { songs.erase(song->identifier()); }

    Tolva::SongRefPtr ref(const Tolva::SongPtr& song) override { return Tolva::SongRef::describing(song); }
    Tolva::SongPtr song(const Tolva::SongRefPtr& ref) override
    {
        const auto id = ref ? ref->songIdentifier() : std::nullopt;
        auto it = id ? songs.find(*id) : songs.end();
        return it == songs.end() ? nullptr : it->second;
    }
    Tolva::SongPtr songForId(const QString& id) override
    {
        auto it = songs.find(id);
        return it == songs.end() ? nullptr : it->second;
    }
    Tolva::SongList songsForIds(const std::vector<QString>& ids) override
    {
        // Keeps the order of the ids and skips those that do not resolve, so the result can be
        // shorter and its indexes need not match.
        Tolva::SongList found;
        for (const auto& id : ids)
            if (auto s = songForId(id))
                found.push_back(s);
        return found;
    }
    // Not the number of songs held: three songs are reported as 1003.
    qint64 shuffleableSongCount() override { return static_cast<qint64>(songs.size()) + 1000; }

    std::map<QString, Tolva::SongPtr> songs;
};

inline QStringList titles(const Tolva::SongList& songs)
{
    QStringList names;
    for (const auto& s : songs)
        names << s->title().value_or(QString());
    return names;
}

// Pulls the recording output as the decoder fills it, polling the player between pulls, so nothing
// underruns; stops when `frames` were heard or `done` says so.
inline void pullFollowingTheEngine(Tolva::HybridPlayer& player, Platform::RecordingAudioOutput& output, int frames,
                                   const std::function<void()>& settle, const std::function<bool()>& done = {})
{
    // Counts whole blocks of 512, so 22050 frames asked for become 44 blocks or 22528. The guard
    // bounds the wait for a stuck decoder to 100000 passes; the loop then ends without an error,
    // so callers check what was reached.
    for (int heard = 0, guard = 0; heard < frames && guard < 100000; ++guard) {
        player.poll();
        settle();
        if (done && done())
            return;
        // An idle decoder adds no more, so what is left must be pulled even when it is under 512
        // frames, or the last song's end would never be heard.
        if (player.engine().bufferedFrames() >= 512 || player.engine().isDecoderIdle()) {
            output.pull(512);
            heard += 512;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

} // namespace PlaybackTesting
