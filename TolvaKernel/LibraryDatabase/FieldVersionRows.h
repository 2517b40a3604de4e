#pragma once

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/Sync/FlagSyncRow.h"

#include <QHash>
#include <QStringList>

#include <vector>

namespace Tolva {

// When a field of a song last changed and on which machine: one stamp per song and field.
struct FieldVersionRecord {
    QString songID;
    QString field;
    QDateTime modifiedAt;
    // The empty text when the machine had no sharing identifier.
    QString deviceID;
    bool operator==(const FieldVersionRecord& other) const = default;
};

// Rows of field_versions, and the flag rows other machines merge; stamps go with their song.
class FieldVersionRows {
public:
    explicit FieldVersionRows(DatabaseAccess& access) : access_(access) {}

    // One write stamping each field in order (a later stamp replaces an earlier one, whatever their
    // times); an empty list opens no transaction. A song missing from `songs` fails the whole batch.
    void recordFieldVersions(const QString& songID, const QStringList& fields, const QDateTime& modifiedAt,
                             const QString& deviceID);
    std::vector<FieldVersionRecord> fieldVersions(const QString& songID) const;
    // Song identifier → its newest stamp, for the songs that have one.
    QHash<QString, QDateTime> latestFieldVersionDates() const;
    // One row per song of the user's library that another machine could recognise (a date added, a
    // title, an artist and a duration), with each flag's value and stamp.
    std::vector<FlagSyncRow> flagSyncRows() const;

private:
    DatabaseAccess& access_;
};

} // namespace Tolva
