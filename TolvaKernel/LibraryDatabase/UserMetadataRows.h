#pragma once

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/UserMetadataRecord.h"

#include <QHash>

#include <optional>
#include <vector>

namespace Tolva {

// Rows of user_metadata: flags and play and skip counts, one row per song at most.
class UserMetadataRows {
public:
    explicit UserMetadataRows(DatabaseAccess& access) : access_(access) {}

    // Update-or-insert of the whole row; a record for a song missing from `songs` fails on the foreign
    // key, and in a list the first failure leaves none of the list saved. An empty list opens no
    // transaction.
    void saveUserMetadataRecord(const UserMetadataRecord& record);
    void saveUserMetadataRecords(const std::vector<UserMetadataRecord>& records);

    // Replaces or creates each record's row when its song exists; records of missing songs are
    // skipped without an error (changes received from elsewhere may name songs deleted here).
    void saveUserMetadata(const std::vector<UserMetadataRecord>& records);

    // No error when the song has no row.
    void deleteUserMetadata(const QString& songID);

    // One counted play, in one write: the stored count goes up by one (never a count read earlier and
    // written back) and the last-played date becomes `playedAt`. Answers the row as it now stands;
    // none when the song has no row in `songs`.
    std::optional<UserMetadataRecord> recordPlay(const QString& songID, const QDateTime& playedAt, const QDateTime& modified);

    std::optional<UserMetadataRecord> userMetadataRecord(const QString& songID) const;
    // The rows of the listed songs that have one, keyed by song identifier; read in batches of
    // `idBatchSize` identifiers within one snapshot.
    QHash<QString, UserMetadataRecord> userMetadataForSongIDs(const std::vector<QString>& songIDs) const;

    // The song's row, read inside a transaction the caller already holds.
    static std::optional<UserMetadataRecord> fetchUserMetadata(SQLite::Database& db, const QString& songID);

private:
    DatabaseAccess& access_;
};

} // namespace Tolva
