#include "TolvaCore/Library/Export/LibraryWirePayload.h"

#include "TolvaCore/Library/Export/WirePayloadStream.h"
#include "TolvaCore/Library/Export/WireSongRuns.h"

#include "VeskKitCore/Dispatch/ConcurrentTasks.h"

#include <span>

namespace Tolva {

namespace {

// Songs read on one task: enough that a task's start costs little beside it.
constexpr std::size_t songsPerRun = 8'192;

// Reads a run's songs into its places; a run that holds another number of songs is refused.
void readRun(QByteArrayView text, const WireSongRun& run, std::span<SongWireEntry> places)
{
    std::size_t next = 0;
    LibraryWirePayload unused;
    WirePayloadStream stream(
        unused,
        [&places, &next](SongWireEntry&& entry, WireSongPlace) {
            if (next == places.size())
                throw SyncDecodingError(SyncDecodingErrorCode::wrongType, QStringLiteral("The library text's songs cannot be told apart"));
            places[next++] = std::move(entry);
        },
        WirePayloadStream::Start::songList);
    stream.feed("[");
    stream.feed(text.sliced(run.begin, run.end - run.begin));
    stream.feed("]");
    stream.finish();
    if (next != places.size())
        throw SyncDecodingError(SyncDecodingErrorCode::wrongType, QStringLiteral("The library text's songs cannot be told apart"));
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
    // The sections cut into runs, each sized for its songs and filled in place by the runs.
    std::vector<std::vector<SongWireEntry>> cutSections(runs.empty() ? 0 : runs.back().section + 1);
    for (const WireSongRun& run : runs)
        cutSections[run.section].resize(cutSections[run.section].size() + run.count);
    VeskKitCore::ConcurrentTasks reading;
    std::vector<std::size_t> filled(cutSections.size(), 0);
    for (const WireSongRun& run : runs) {
        const std::span<SongWireEntry> places(cutSections[run.section].data() + filled[run.section], run.count);
        filled[run.section] += run.count;
        reading.add([text, &run, places] { readRun(text, run, places); });
    }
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
    for (std::size_t index = 0; index < cutSections.size(); ++index) {
        if (cutSections[index].empty())
            continue;
        // The section is read with its runs left out: there is nothing else in it.
        if (index >= payload.sortedSongs.size() || !payload.sortedSongs[index].empty())
            throw SyncDecodingError(SyncDecodingErrorCode::wrongType, QStringLiteral("The library text's songs cannot be told apart"));
        payload.sortedSongs[index] = std::move(cutSections[index]);
    }
    return payload;
}

} // namespace Tolva
