/*
 * Works out from the library which songs the watch should hold and the delta that leads there.
 * evaluate reads candidate rows, lets desiredSongs choose among them, fetches the chosen songs'
 * records through wholeRecords and has encodedDelta set them against what the watch reports. Songs
 * and playlists come from one snapshot; user metadata is read after it. Failure has two levels: an
 * unreadable library gives no evaluation at all, while unreadable metadata or a failed encoding
 * gives one without a delta, so that audio can still be sent.
 */
#include "WatchTransfer/Sync/WatchSyncEvaluation.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/Watch/WatchSyncWire.h"
#include "TolvaKernel/Watch/WatchWireNames.h"
#include "WatchTransfer/Audio/WatchAudioTranscoder.h"
#include "WatchTransfer/WatchLog.h"

#include <algorithm>
#include <limits>

namespace Tolva::WatchSyncEvaluation {

std::vector<SongRecord> desiredSongs(const std::vector<SongRecord>& songs, const WatchSyncSelection::Scope& scope,
                                     qint64 capacityMB, const QHash<QString, std::vector<QString>>& playlistSongIDs)
{
    if (capacityMB <= 0)
        return {};
    // A set, so a song in two chosen playlists counts once. A chosen playlist that no longer
    // exists adds nothing.
    QSet<QString> wanted;
    if (!scope.isLibrary()) {
        for (const QString& playlistID : *scope.playlistIDs) {
            for (const QString& songID : playlistSongIDs.value(playlistID))
                wanted.insert(songID);
        }
    }
    // Pointers spare copying records while sorting; they stay valid because `songs` is not changed
    // here.
    std::vector<const SongRecord*> candidates;
    candidates.reserve(songs.size());
    for (const SongRecord& song : songs) {
        if (!song.isSystemLibraryItem && (scope.isLibrary() || wanted.contains(song.id)))
            candidates.push_back(&song);
    }
    // The id settles equal dates, since std::sort keeps no order among equals and the cut-off
    // below could otherwise fall on a different song each pass.
    std::sort(candidates.begin(), candidates.end(), [](const SongRecord* a, const SongRecord* b) {
        if (a->dateAdded != b->dateAdded)
            return a->dateAdded > b->dateAdded;
        return WatchWireNames::plainLess(a->id, b->id);
    });
    // A budget past what 64 bits hold is no budget.
    const qint64 budget = capacityMB > std::numeric_limits<qint64>::max() / 1'000'000
                              ? std::numeric_limits<qint64>::max()
                              : capacityMB * 1'000'000;
    std::vector<SongRecord> desired;
    qint64 total = 0;
    for (const SongRecord* song : candidates) {
        const qint64 size = WatchAudioTranscoder::estimatedTransferSize(*song);
        // Compared by subtraction so that the sum cannot overflow. The first song that does not
        // fit ends the choice, even if an older one would: with capacityMB 10 and sizes of
        // 6,000,000, 5,000,000 and 1,000,000 bytes, 5,000,000 exceeds the 4,000,000 left and only
        // the first is taken.
        if (size > budget - total)
            break;
        total += size;
        desired.push_back(*song);
    }
    return desired;
}

// Describes the whole wanted state, not just what is new: every desired song is listed whether or
// not the watch has it, and only the removals depend on `haves`.
std::optional<QByteArray> encodedDelta(const LibraryDatabase& database, const std::vector<SongRecord>& desired,
                                       const QSet<QString>& desiredIDs, const QSet<QString>& haves,
                                       const std::vector<PlaylistRows::StoredPlaylist>& playlists,
                                       const WatchSyncSelection::Scope& scope, const QString& revision)
{
    WatchSyncDelta delta;
    delta.revision = revision;
    try {
        const auto metadata = database.userMetadata().userMetadataForSongIDs(
            std::vector<QString>(desiredIDs.begin(), desiredIDs.end()));
        for (const UserMetadataRecord& record : metadata)
            delta.userMetadata.push_back(record);
    } catch (const LibraryDatabaseError& error) {
        qCWarning(watchLog) << "user metadata unreadable; no delta this pass:" << error.message();
        return std::nullopt;
    }
    // The ids came from a QSet, whose order may differ between runs. Sorting gives equal content
    // equal bytes, which the coordinator compares to avoid repeating a delta.
    std::sort(delta.userMetadata.begin(), delta.userMetadata.end(),
              [](const auto& a, const auto& b) { return WatchWireNames::plainLess(a.songID, b.songID); });
    delta.upsertSongs.reserve(desired.size());
    for (const SongRecord& song : desired) {
        SongRecord sent = song;
        // The library's filename is replaced by the wire name, the same one the coordinator looks
        // for among outstanding transfers.
        sent.filename = WatchWireNames::wireFilename(song.id);
        delta.upsertSongs.push_back(std::move(sent));
    }
    QSet<QString> chosen;
    if (!scope.isLibrary())
        chosen = QSet<QString>(scope.playlistIDs->begin(), scope.playlistIDs->end());
    // For the whole library a playlist goes along only if at least one of its songs is desired, so
    // an empty one is left out. A chosen playlist goes even when none of its songs fit the budget.
    // Either way its song list is sent uncut, including ids the watch will not get.
    for (const auto& playlist : playlists) {
        const bool included = scope.isLibrary()
                                  ? std::any_of(playlist.songIDs.begin(), playlist.songIDs.end(),
                                                [&](const QString& id) { return desiredIDs.contains(id); })
                                  : chosen.contains(playlist.record.id);
        if (included)
            delta.playlists.push_back({playlist.record, playlist.songIDs});
    }
    // With haves a, b, c and desired b, c, d, only a is listed for removal.
    for (const QString& id : haves) {
        if (!desiredIDs.contains(id))
            delta.removeSongIDs.push_back(id);
    }
    WatchWireNames::sortPlain(delta.removeSongIDs);
    try {
        return WatchSyncWire::encode(delta);
    } catch (const WatchSyncWire::WireError& error) {
        qCWarning(watchLog) << "delta not encoded:" << error.message();
        return std::nullopt;
    }
}

namespace {

// The whole records of the chosen songs, in the order chosen: looked up by id when few are chosen, read
// in one sweep of the table when many are.
std::vector<SongRecord> wholeRecords(const LibraryDatabase& database, const std::vector<SongRecord>& chosen,
                                     std::size_t candidateCount)
{
    std::vector<QString> ids;
    ids.reserve(chosen.size());
    for (const SongRecord& row : chosen)
        ids.push_back(row.id);
    QHash<QString, SongRecord> byID;
    byID.reserve(qsizetype(chosen.size()));
    // The sweep begins above one eighth of the candidates: of 1000, 125 chosen songs are looked up
    // by id (125 × 8 is not more than 1000), 126 are swept.
    if (chosen.size() * 8 > candidateCount) {
        const QSet<QString> wanted(ids.begin(), ids.end());
        for (SongRecord& record : database.utility().fetchAllSongRecords()) {
            if (wanted.contains(record.id))
                byID.insert(record.id, std::move(record));
        }
    } else {
        for (SongRecord& record : database.lookups().songRecords(ids))
            byID.insert(record.id, std::move(record));
    }
    std::vector<SongRecord> records;
    records.reserve(chosen.size());
    // Walking the ids restores the chosen order that the hash lost. An id without a record is
    // skipped. Each id must occur once, because its record is moved out of the hash.
    for (const QString& id : ids) {
        if (const auto found = byID.find(id); found != byID.end())
            records.push_back(std::move(*found));
    }
    return records;
}

} // namespace

std::optional<Evaluation> evaluate(const LibraryDatabase& database, const std::vector<QString>& haves,
                                   const WatchSyncSelection& selection)
{
    std::vector<PlaylistRows::StoredPlaylist> playlists;
    Evaluation evaluation;
    try {
        // One snapshot: the rows chosen from and the records sent are the same songs.
        database.read("watchEvaluation", [&](SQLite::Database&) {
            const std::vector<SongRecord> candidates = database.watchSync().choosingRows();
            playlists = database.playlists().fetchPlaylists();
            QHash<QString, std::vector<QString>> playlistSongIDs;
            for (const auto& playlist : playlists)
                playlistSongIDs.insert(playlist.record.id, playlist.songIDs);
            evaluation.desired = wholeRecords(
                database, desiredSongs(candidates, selection.scope, selection.capacityMB, playlistSongIDs),
                candidates.size());
        });
    } catch (const LibraryDatabaseError& error) {
        qCWarning(watchLog) << "library unreadable; pass ends with nothing:" << error.message();
        return std::nullopt;
    }
    std::vector<QString> ids;
    ids.reserve(evaluation.desired.size());
    for (const SongRecord& song : evaluation.desired) {
        evaluation.desiredIDs.insert(song.id);
        ids.push_back(song.id);
    }
    evaluation.haves = QSet<QString>(haves.begin(), haves.end());
    // Sorted so that the revision depends on which songs are desired and not on their order;
    // `desired` itself stays newest first.
    WatchWireNames::sortPlain(ids);
    evaluation.revision = WatchWireNames::revision(ids);
    evaluation.encodedDelta = encodedDelta(database, evaluation.desired, evaluation.desiredIDs, evaluation.haves,
                                           playlists, selection.scope, evaluation.revision);
    return evaluation;
}

} // namespace Tolva::WatchSyncEvaluation
