#include "TolvaCore/Library/Export/LibraryWirePayload.h"

#include "TolvaCore/Library/Export/WirePayloadStream.h"
#include "TolvaCore/Library/Export/WireSongRuns.h"

#include "VeskKitCore/Dispatch/ConcurrentTasks.h"

#include <iterator>

namespace Tolva {

namespace {

// Songs read on one task: enough that a task's start costs little beside it.
constexpr std::size_t songsPerRun = 8'192;

std::vector<SongWireEntry> readRun(QByteArrayView text, const WireSongRun& run)
{
    std::vector<SongWireEntry> songs;
    songs.reserve(run.count);
    LibraryWirePayload unused;
    WirePayloadStream stream(
        unused, [&songs](SongWireEntry&& entry, WireSongPlace) { songs.push_back(std::move(entry)); },
        WirePayloadStream::Start::songList);
    stream.feed("[");
    stream.feed(text.sliced(run.begin, run.end - run.begin));
    stream.feed("]");
    stream.finish();
    if (songs.size() != run.count)
        throw SyncDecodingError(SyncDecodingErrorCode::wrongType, QStringLiteral("The library text's songs cannot be told apart"));
    return songs;
}

} // namespace

LibraryWirePayload LibraryWirePayload::decode(const QByteArray& bytes)
{
    if (bytes.size() > sizeLimit)
        throw SyncDecodingError(SyncDecodingErrorCode::wrongType, QStringLiteral("The library text is too large"));
    // A large library's songs are read in runs on several cores; everything else, and the order and
    // shape of the whole, is read here with the runs left out, as if their sections were empty.
    const QByteArrayView text(bytes);
    const std::vector<WireSongRun> runs = wireSongRuns(text, songsPerRun);
    std::vector<std::vector<SongWireEntry>> read(runs.size());
    VeskKitCore::ConcurrentTasks reading;
    for (std::size_t index = 0; index < runs.size(); ++index)
        reading.add([text, &run = runs[index], &songs = read[index]] { songs = readRun(text, run); });
    LibraryWirePayload payload;
    WirePayloadStream stream(payload, [&payload](SongWireEntry&& entry, WireSongPlace place) {
        auto& songs = place.inPlaylist ? payload.playlists[place.index].songs : payload.sortedSongs[place.index];
        songs.push_back(std::move(entry));
    });
    qsizetype from = 0;
    for (const WireSongRun& run : runs) {
        stream.feed(text.sliced(from, run.begin - from));
        from = run.resume;
    }
    stream.feed(text.sliced(from));
    stream.finish();
    reading.wait();
    for (std::size_t index = 0; index < runs.size(); ++index) {
        if (runs[index].section >= payload.sortedSongs.size())
            throw SyncDecodingError(SyncDecodingErrorCode::wrongType, QStringLiteral("The library text's songs cannot be told apart"));
        std::vector<SongWireEntry>& section = payload.sortedSongs[runs[index].section];
        if (section.empty()) {
            std::size_t total = 0;
            for (std::size_t other = index; other < runs.size() && runs[other].section == runs[index].section; ++other)
                total += runs[other].count;
            section = std::move(read[index]);
            section.reserve(total);
        } else {
            section.insert(section.end(), std::make_move_iterator(read[index].begin()), std::make_move_iterator(read[index].end()));
        }
    }
    return payload;
}

} // namespace Tolva
