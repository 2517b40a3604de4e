#pragma once

#include "TolvaKernel/LibraryDatabase/DatabaseAccess.h"
#include "TolvaKernel/LibraryDatabase/ListeningStatsRecord.h"
#include "TolvaKernel/LibraryDatabase/PlayEvent.h"

#include <optional>

namespace Tolva {

// Play events and listening totals: appended and added to, never read back by the program except when
// duplicate songs are merged.
class PlayEventRows {
public:
    explicit PlayEventRows(DatabaseAccess& access) : access_(access) {}

    // Appends one event; an event of a song missing from `songs` adds nothing and is no error.
    void insertPlayEvent(const QString& songID, const QDateTime& timestamp, double listenDuration, bool completed);
    void insertPlayEvent(const PlayEvent& event)
    {
        insertPlayEvent(event.songIdentifier, event.timestamp, event.listenDuration, event.completed);
    }

    // Adds the seconds to the song's total (when the song exists) and to the total of `day`, whose
    // stored text is the day's key: every addition with the same day value meets in one row.
    void addListeningTime(double seconds, const QString& songID, const QDateTime& day);

    // The song's total, read inside a transaction the caller already holds.
    static std::optional<ListeningStatsRecord> fetchListeningStats(SQLite::Database& db, const QString& songID);

private:
    DatabaseAccess& access_;
};

} // namespace Tolva
