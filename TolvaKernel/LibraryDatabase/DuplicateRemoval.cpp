/*
 * Removes songs whose file is gone, first handing their user data to a live song of the same
 * identity where there is one. Planning reads the table in passes: it sorts rows into live and
 * stale by looking at the disk, indexes the live ones by identity key, and pairs each stale song
 * with its survivor or with none. It refuses when too many stale songs have no survivor. Removal
 * then takes the plan into a single write transaction, checks each file again, merges and deletes.
 */
#include "TolvaKernel/LibraryDatabase/DuplicateRemoval.h"

#include "TolvaKernel/LibraryDatabase/LibraryFilePaths.h"
#include "TolvaKernel/LibraryDatabase/LyricsRows.h"
#include "TolvaKernel/LibraryDatabase/PlayEventRows.h"
#include "TolvaKernel/LibraryDatabase/RecordUpsert.h"
#include "TolvaKernel/LibraryDatabase/UserMetadataRows.h"
#include "TolvaKernel/Sync/StringNormalization.h"

#include "VeskKitCore/Clock.h"
#include "VeskKitCore/Console.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Tolva {

namespace {

// Songs that are notAFile stay out of the counts and are never removed; only stale ones can be.
enum class FilePresence { live, stale, notAFile };

// Finds the song's path from its file name inside the music folder when it has one, else from its
// asset URL, and then asks the disk. Only the filename and assetURL of the record are read, so
// callers may leave the rest unfilled.
FilePresence presenceOf(const SongRecord& record, const std::optional<QString>& musicFolder)
{
    QString path;
    const std::optional<QString>& filename = record.filename;
    // A name containing "://" is taken as a URL, not a path in the folder, and the asset URL
    // decides instead. The same happens for every song when no folder is given.
    if (filename && !filename->isEmpty() && !filename->contains(QStringLiteral("://")) && musicFolder) {
        const std::optional<QString> inside = LibraryFilePaths::resolvedInside(*musicFolder, *filename);
        // Without a resolved path there is nothing to look up, and the song is kept out of the
        // removal instead of being called stale.
        if (!inside)
            return FilePresence::notAFile;
        path = *inside;
    } else {
        // An asset URL that is empty or does not parse gives an invalid QUrl and makes the song
        // stale; a valid one that is not local, such as an http one, makes it notAFile.
        const QUrl url(record.assetURL, QUrl::StrictMode);
        if (!url.isValid())
            return FilePresence::stale;
        if (!url.isLocalFile())
            return FilePresence::notAFile;
        path = url.toLocalFile();
    }
    return QFileInfo::exists(path) ? FilePresence::live : FilePresence::stale;
}

std::optional<QDateTime> later(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b)
{
    // With one date missing the other answers; with both missing the answer is none.
    if (!a || !b)
        return a ? a : b;
    return std::max(*a, *b);
}

bool hasText(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// Moves a stale song's rows to its live twin, inside the caller's write transaction.
class StaleSongMerge {
public:
    // The statements are prepared once here and run again for each pair. OR IGNORE on the playlist
    // entries leaves an entry with the stale song where moving it would break a uniqueness
    // constraint, instead of failing the whole write.
    explicit StaleSongMerge(SQLite::Database& db)
        : db_(db), metadata_(db), lyrics_(db), totals_(db),
          moveEvents_(db, "UPDATE play_events SET song_id = ? WHERE song_id = ?"),
          moveLyrics_(db, "UPDATE lyrics SET song_id = ? WHERE song_id = ?"),
          moveTotal_(db, "UPDATE listening_stats SET song_id = ? WHERE song_id = ?"),
          moveEntries_(db, "UPDATE OR IGNORE playlist_songs SET song_id = ? WHERE song_id = ?")
    {
    }

    // Must run before the stale song is deleted, since it reads and moves that song's rows. The
    // time is taken once, so the metadata and lyrics saved for one pair carry the same
    // modification time.
    void merge(const QString& staleID, const QString& survivorID)
    {
        now_ = VeskKitCore::Clock::current().now();
        mergeUserMetadata(staleID, survivorID);
        move(moveEvents_, staleID, survivorID);
        mergeLyrics(staleID, survivorID);
        mergeListeningTotal(staleID, survivorID);
        move(moveEntries_, staleID, survivorID);
    }

private:
    static void move(SQLite::Statement& statement, const QString& staleID, const QString& survivorID)
    {
        // SQLite does not accept new bindings on a statement that has been stepped until it is
        // reset.
        statement.reset();
        RowCoding::bind(statement, 1, survivorID);
        RowCoding::bind(statement, 2, staleID);
        statement.exec();
    }

    // Combines the two rows so that nothing set on either song is lost: a flag holds if either had
    // it, and the later play date wins. Counts take the larger value, not the sum: 7 and 5 plays
    // give 7.
    void mergeUserMetadata(const QString& staleID, const QString& survivorID)
    {
        const auto stale = UserMetadataRows::fetchUserMetadata(db_, staleID);
        if (!stale)
            return;
        // A survivor without a row of its own starts from the record's defaults under its
        // identifier.
        UserMetadataRecord merged;
        merged.songID = survivorID;
        if (const auto survivor = UserMetadataRows::fetchUserMetadata(db_, survivorID))
            merged = *survivor;
        merged.isFavorite = merged.isFavorite || stale->isFavorite;
        merged.isHidden = merged.isHidden || stale->isHidden;
        merged.skipWhenShuffling = merged.skipWhenShuffling || stale->skipWhenShuffling;
        merged.playCount = std::max(merged.playCount, stale->playCount);
        merged.skipCount = std::max(merged.skipCount, stale->skipCount);
        merged.dateLastPlayed = later(merged.dateLastPlayed, stale->dateLastPlayed);
        merged.lastModified = now_;
        metadata_.save(merged);
    }

    // The survivor's own lyrics win. Without a row it takes over the stale one; with a row that
    // has no text it gets a copy, provided the stale row has text.
    void mergeLyrics(const QString& staleID, const QString& survivorID)
    {
        const auto stale = LyricsRows::fetchLyrics(db_, staleID);
        if (!stale)
            return;
        const auto survivor = LyricsRows::fetchLyrics(db_, survivorID);
        if (!survivor) {
            move(moveLyrics_, staleID, survivorID);
            return;
        }
        const bool survivorEmpty = !hasText(survivor->plain) && !hasText(survivor->timedJSON);
        if (survivorEmpty && (hasText(stale->plain) || hasText(stale->timedJSON))) {
            LyricsRecord copied = *stale;
            copied.songID = survivorID;
            copied.lastModified = now_;
            lyrics_.save(copied);
        }
    }

    // Listening time is added up, unlike the play counts: 600 and 300 become 900. A survivor
    // without a total takes over the stale row as it is.
    void mergeListeningTotal(const QString& staleID, const QString& survivorID)
    {
        const auto stale = PlayEventRows::fetchListeningStats(db_, staleID);
        if (!stale)
            return;
        auto survivor = PlayEventRows::fetchListeningStats(db_, survivorID);
        if (!survivor) {
            move(moveTotal_, staleID, survivorID);
            return;
        }
        survivor->totalListenTime += stale->totalListenTime;
        survivor->lastUpdated = std::max(survivor->lastUpdated, stale->lastUpdated);
        totals_.save(*survivor);
    }

    SQLite::Database& db_;
    RecordUpsert<UserMetadataRecord> metadata_;
    RecordUpsert<LyricsRecord> lyrics_;
    RecordUpsert<ListeningStatsRecord> totals_;
    SQLite::Statement moveEvents_;
    SQLite::Statement moveLyrics_;
    SQLite::Statement moveTotal_;
    SQLite::Statement moveEntries_;
    // Set at the start of each merge and shared by its steps.
    QDateTime now_;
};

} // namespace

// Two songs are twins when their normalized title, artist and album and their track number all
// agree. The album artist stands in for the artist whenever it is present, even if empty. A column
// added to this key must also be read in forEachIdentity, or it would be compared at its default.
QString DuplicateRemoval::identityKey(const SongRecord& record)
{
    const std::optional<QString>& artist = record.albumArtistName ? record.albumArtistName : record.artistName;
    return StringNormalization::normalize(record.title) + QLatin1Char('|') + StringNormalization::normalize(artist) +
           QLatin1Char('|') + StringNormalization::normalize(record.albumTitle) + QLatin1Char('|') +
           QString::number(record.albumTrackNumber);
}

// Without an available folder this still answers, judging songs by their asset URLs alone. The
// file-based count is the live and stale songs together; the others appear nowhere in the result.
DuplicateRemoval::FilePresencePartition DuplicateRemoval::partitionByFilePresence(const std::vector<SongRecord>& records)
{
    const std::optional<QString> musicFolder = LibraryFilePaths::availableMusicFolder();
    FilePresencePartition partition;
    for (const SongRecord& record : records) {
        switch (presenceOf(record, musicFolder)) {
        case FilePresence::live:
            ++partition.fileBasedCount;
            partition.live.push_back(record);
            break;
        case FilePresence::stale:
            ++partition.fileBasedCount;
            ++partition.staleCount;
            partition.stale.push_back(record);
            break;
        case FilePresence::notAFile:
            break;
        }
    }
    return partition;
}

namespace {

// Calls `body(row, record)` for each row of `rows` (ascending), with the record's identifier and the
// columns of its identity key filled: one pass over the table, holding one row at a time.
template <class Body>
void forEachIdentity(SQLite::Database& db, const std::vector<std::int64_t>& rows, Body&& body)
{
    if (rows.empty())
        return;
    SQLite::Statement all(db, "SELECT rowid, id, title, album_artist_name, artist_name, album_title, album_track_number "
                              "FROM songs ORDER BY rowid");
    // One record is refilled for each row, so the body must copy what it wants to keep.
    SongRecord record;
    auto next = rows.begin();
    // Walks two ascending lists side by side: for rows 2 and 5, table rows 1, 3 and 4 are passed
    // over and the walk ends after 5. An unsorted list would lose rows, as the walk never turns
    // back.
    while (next != rows.end() && all.executeStep()) {
        const std::int64_t row = all.getColumn(0).getInt64();
        if (row != *next)
            continue;
        ++next;
        record.id = RowCoding::requiredText(all, 1, "id");
        record.title = RowCoding::optionalText(all, 2);
        record.albumArtistName = RowCoding::optionalText(all, 3);
        record.artistName = RowCoding::optionalText(all, 4);
        record.albumTitle = RowCoding::optionalText(all, 5);
        record.albumTrackNumber = RowCoding::requiredInteger(all, 6, "album_track_number");
        body(record);
    }
}

// Calls `body(row, presence)` for each file-based song, in row order. Where each song's file is comes
// from the two columns that name it; only the rows are handed on, so a large library is never held whole.
template <class Body>
void forEachPresence(SQLite::Database& db, const QString& musicFolder, Body&& body)
{
    // The order by rowid is what gives planRemoval the ascending row lists that forEachIdentity
    // depends on.
    SQLite::Statement all(db, "SELECT rowid, filename, asset_url FROM songs ORDER BY rowid");
    const std::optional<QString> folder(musicFolder);
    SongRecord located;
    while (all.executeStep()) {
        located.filename = RowCoding::optionalText(all, 1);
        located.assetURL = RowCoding::requiredText(all, 2, "asset_url");
        const FilePresence presence = presenceOf(located, folder);
        if (presence != FilePresence::notAFile)
            body(all.getColumn(0).getInt64(), presence);
    }
}

// The live songs by identity, each key kept as two independently seeded 64-bit hashes in one sorted
// array instead of its text in a hash node: keys are only compared, and two that agree in both hashes
// are as unlikely at a million songs as an undetected disk error.
class LiveIdentities {
public:
    // Entries are only collected here; find() gives right answers only after seal() has sorted
    // them.
    void add(const QString& key, const QString& id) { entries_.push_back({digestOf(key), id}); }
    void seal()
    {
        // Of equal keys the last row added answers, as a hash filled in row order would.
        std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.digest < b.digest; });
        std::vector<Entry> kept;
        kept.reserve(entries_.size());
        for (Entry& entry : entries_) {
            // Equal digests are neighbours after the sort, and the later one overwrites the one
            // kept: songs A and then B under one key leave B.
            if (!kept.empty() && kept.back().digest == entry.digest)
                kept.back() = std::move(entry);
            else
                kept.push_back(std::move(entry));
        }
        entries_ = std::move(kept);
    }
    bool empty() const { return entries_.empty(); }
    // The live song of the key, if any.
    const QString* find(const QString& key) const
    {
        // The search yields the first entry not below the digest, which may belong to another key,
        // so equality is checked as well. The pointer leads into the array and holds only while
        // the array is unchanged.
        const Digest digest = digestOf(key);
        const auto found = std::lower_bound(entries_.begin(), entries_.end(), digest,
                                            [](const Entry& entry, const Digest& wanted) { return entry.digest < wanted; });
        return found != entries_.end() && found->digest == digest ? &found->id : nullptr;
    }

private:
    struct Digest {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        // Compares high first and then low, and also provides the equality that seal() and find()
        // use.
        auto operator<=>(const Digest&) const = default;
    };
    struct Entry {
        Digest digest;
        QString id;
    };
    // The seeds are fixed, so a key added and the same key looked up later give the same digest.
    static Digest digestOf(const QString& key)
    {
        return {qHash(key, std::size_t(0x9e3779b97f4a7c15ULL)), qHash(key, std::size_t(0xc2b2ae3d27d4eb4fULL))};
    }
    std::vector<Entry> entries_;
};

} // namespace

// Planning has its own read transaction, so the long look at every file does not hold the write
// transaction.
int DuplicateRemoval::deduplicateSongs(int minimumFileBasedCount, double maximumOrphanRatio)
{
    return remove(planRemoval(minimumFileBasedCount, maximumOrphanRatio));
}

// Decides which songs would go and who inherits from them, writing nothing. Throws
// DedupSafeguardError when the folder is unavailable or the share of orphans is too high; an empty
// plan means no song is stale.
DuplicateRemoval::RemovalPlan DuplicateRemoval::planRemoval(int minimumFileBasedCount, double maximumOrphanRatio) const
{
    // Always throws, and the code after each call relies on that: the folder is dereferenced below
    // without another check. Inside the read the error passes through unchanged, since guarded()
    // converts only the failures of SQLite and the pool.
    const auto refuse = [](const DedupSafeguardError& error) {
        VeskKitCore::printLine(error.safeguardLine());
        throw error;
    };
    // Without the folder every library-relative song would look stale.
    const std::optional<QString> musicFolder = LibraryFilePaths::availableMusicFolder();
    if (!musicFolder)
        refuse(DedupSafeguardError::musicFolderUnavailable());
    return access_.read("planStaleRemoval", [&](SQLite::Database& db) {
        RemovalPlan plan;
        std::vector<std::int64_t> liveRows;
        std::vector<std::int64_t> staleRows;
        forEachPresence(db, *musicFolder, [&](std::int64_t row, FilePresence presence) {
            (presence == FilePresence::live ? liveRows : staleRows).push_back(row);
        });
        if (staleRows.empty())
            return plan;
        LiveIdentities liveByKey;
        forEachIdentity(db, liveRows, [&](const SongRecord& record) { liveByKey.add(identityKey(record), record.id); });
        liveByKey.seal();
        // Counted now because the next statement empties the list of live rows.
        const auto fileBasedCount = static_cast<int>(liveRows.size() + staleRows.size());
        liveRows = {};
        // Without a live song every stale one is an orphan: no key needs making.
        const auto survivorOf = [&](const SongRecord& record) {
            return liveByKey.empty() ? nullptr : liveByKey.find(identityKey(record));
        };
        // The orphans are counted before any stale song is kept: a refusal, when the files are out of
        // reach, comes without holding them all.
        if (fileBasedCount >= minimumFileBasedCount) {
            int orphans = 0;
            if (liveByKey.empty())
                orphans = static_cast<int>(staleRows.size());
            else
                forEachIdentity(db, staleRows, [&](const SongRecord& record) { orphans += survivorOf(record) ? 0 : 1; });
            // Reaching the limit is enough to refuse: 50 orphans of 200 file-based songs make
            // 0.25, which a maximum of 0.25 refuses. Stale songs with a live twin do not count
            // against it. The divisor is at least 1, because a stale row exists by this point.
            if (static_cast<double>(orphans) / fileBasedCount >= maximumOrphanRatio)
                refuse(DedupSafeguardError::massStaleAborted(orphans, fileBasedCount));
        }
        plan.stale.reserve(staleRows.size());
        // A second pass over the same rows, this time keeping each identifier. A song without a
        // survivor is planned with none and will be deleted without a merge.
        forEachIdentity(db, staleRows, [&](const SongRecord& record) {
            const QString* survivor = survivorOf(record);
            plan.stale.emplace_back(record.id, survivor ? std::optional(*survivor) : std::nullopt);
        });
        return plan;
    });
}

// Answers how many songs were deleted, which may be fewer than planned. If the folder has become
// unavailable since planning, it removes nothing and answers 0 instead of throwing.
int DuplicateRemoval::remove(const RemovalPlan& plan)
{
    if (plan.stale.empty())
        return 0;
    const std::optional<QString> musicFolder = LibraryFilePaths::availableMusicFolder();
    if (!musicFolder)
        return 0;
    // All merges and deletions share this transaction, so an exception at any song undoes the ones
    // before it too.
    return access_.write("deduplicateSongs", [&](SQLite::Database& db) {
        SQLite::Statement location(db, "SELECT filename, asset_url FROM songs WHERE id = ?");
        // Looked at again inside the write: since the plan was made, a song may have gone or its file come back.
        const auto presence = [&](const QString& id) -> std::optional<FilePresence> {
            // The one statement serves both the stale song and its survivor, so it is reset before
            // each lookup.
            location.reset();
            RowCoding::bind(location, 1, id);
            if (!location.executeStep())
                return std::nullopt;
            SongRecord located;
            located.filename = RowCoding::optionalText(location, 0);
            located.assetURL = RowCoding::requiredText(location, 1, "asset_url");
            return presenceOf(located, musicFolder);
        };
        StaleSongMerge merge(db);
        SQLite::Statement removal(db, "DELETE FROM songs WHERE id = ?");
        int removed = 0;
        for (const auto& [id, survivor] : plan.stale) {
            // A song already deleted gives no presence, which differs from stale, and is skipped
            // like one whose file came back. When a planned survivor is gone or no longer live,
            // the stale song stays as well: deleting it now would drop its plays and lyrics with
            // nobody to receive them.
            if (presence(id) != FilePresence::stale || (survivor && presence(*survivor) != FilePresence::live))
                continue;
            // The merge comes before the deletion, while the stale song's rows can still be read
            // and moved.
            if (survivor)
                merge.merge(id, *survivor);
            removal.reset();
            RowCoding::bind(removal, 1, id);
            removal.exec();
            ++removed;
        }
        return removed;
    });
}

} // namespace Tolva
