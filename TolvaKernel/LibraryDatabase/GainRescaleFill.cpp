/*
 * Lowers stored gains by `scaleStep` one rowid slice per write, while songs go on being read and
 * written between slices. `noteEverySong` sets up the notes and triggers, `fillNext` moves a slice
 * and clears up after the last, and `Reading` applies the same shift to gains still waiting. A
 * gain is on the old scale while its rowid lies beyond `filled_to` and is absent from
 * `writtenTable`; the move and `Reading` must agree on this, or a gain is shifted twice or not at
 * all.
 */
#include "TolvaKernel/LibraryDatabase/GainRescaleFill.h"

#include "TolvaKernel/LibraryDatabase/RowidSlices.h"

#include <string>
#include <utility>
#include <vector>

namespace Tolva::GainRescaleFill {

namespace {

// Notes a song written ahead of the fill, on `event` ("INSERT", or "UPDATE OF" its gain).
void createWrittenTrigger(SQLite::Database& db, const std::string& name, const std::string& event)
{
    // With `filled_to` at 100, a write to rowid 250 is noted and one to rowid 80 is not; OR IGNORE
    // lets the same song be written again.
    db.exec("CREATE TRIGGER " + name + " AFTER " + event + " ON songs WHEN NEW.rowid > (SELECT filled_to FROM " +
            table + ") BEGIN INSERT OR IGNORE INTO " + writtenTable + " (song_rowid) VALUES (NEW.rowid); END;");
}

constexpr const char* insertTrigger = "trg_songs_gain_rescale_insert";
constexpr const char* updateTrigger = "trg_songs_gain_rescale_update";

// The move touches neither a song's grouping nor its texts, and reads answered the moved gains already:
// of the triggers that follow every song update only the change stamp's and the fill's own would act,
// once per row. They are set aside for it and put back as they were, inside the same write.
template <class Body>
void withUpdateTriggersSetAside(SQLite::Database& db, const Body& body)
{
    // The SQL is copied before any drop, because dropping a trigger deletes its row in
    // sqlite_master.
    std::vector<std::pair<std::string, std::string>> setAside;
    {
        SQLite::Statement triggers(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'songs' "
                                       "AND name IN ('trg_songs_stamp_UPDATE', 'trg_songs_groups_update', ?)");
        triggers.bind(1, updateTrigger);
        while (triggers.executeStep())
            setAside.emplace_back(triggers.getColumn(0).getString(), triggers.getColumn(1).getString());
    }
    for (const auto& [name, sql] : setAside)
        db.exec("DROP TRIGGER " + name);
    // If the body throws, the triggers are not recreated here; only a rollback of the caller's
    // transaction brings them back.
    body();
    for (const auto& [name, sql] : setAside)
        db.exec(sql);
}

} // namespace

bool noteEverySong(SQLite::Database& db)
{
    if (db.execAndGet("SELECT EXISTS (SELECT 1 FROM songs)").getInt() == 0)
        return false;
    RowidSlices::noteEverySong(db, table);
    db.exec(std::string("CREATE TABLE ") + writtenTable + " (song_rowid INTEGER PRIMARY KEY)");
    createWrittenTrigger(db, insertTrigger, "INSERT");
    // An update that leaves the gain alone must not be noted, since that gain still has to move.
    createWrittenTrigger(db, updateTrigger, "UPDATE OF normalization_gain_db");
    return db.execAndGet("SELECT EXISTS (SELECT 1 FROM songs WHERE normalization_gain_db IS NOT NULL)").getInt() != 0;
}

bool pending(SQLite::Database& db)
{
    return RowidSlices::pending(db, table);
}

bool fillNext(SQLite::Database& db, int rows)
{
    return RowidSlices::doNext(db, table, rows, [&](const RowidSlices::Slice& slice) {
        withUpdateTriggersSetAside(db, [&] {
            // The range excludes `after` and includes `through`, so neighbouring slices share no
            // row; a gain of -3.5 becomes -7.5.
            SQLite::Statement move(db, "UPDATE songs SET normalization_gain_db = normalization_gain_db - ? "
                                       "WHERE rowid > ? AND rowid <= ? AND normalization_gain_db IS NOT NULL "
                                       "AND rowid NOT IN (SELECT song_rowid FROM " + std::string(writtenTable) + ")");
            move.bind(1, scaleStep);
            move.bind(2, static_cast<int64_t>(slice.after));
            move.bind(3, static_cast<int64_t>(slice.through));
            move.exec();
        });
        // The triggers go with the table they insert into, otherwise later song writes would fail.
        if (slice.last) {
            db.exec(std::string("DROP TRIGGER ") + insertTrigger + "; DROP TRIGGER " + updateTrigger + "; DROP TABLE " +
                    writtenTable);
            return;
        }
        SQLite::Statement passed(db, "DELETE FROM " + std::string(writtenTable) + " WHERE song_rowid <= ?");
        passed.bind(1, static_cast<int64_t>(slice.through));
        passed.exec();
    });
}

Reading::Reading(SQLite::Database& db)
{
    // Prepared only while a fill waits, as the statement names tables that exist only then.
    if (pending(db))
        waiting_.emplace(db, "SELECT s.rowid > f.filled_to AND NOT EXISTS (SELECT 1 FROM " + std::string(writtenTable) +
                                 " w WHERE w.song_rowid = s.rowid) FROM songs s, " + table + " f WHERE s.id = ?");
}

void Reading::correct(const QString& songId, std::optional<double>& gain)
{
    if (!waiting_ || !gain)
        return;
    waiting_->reset();
    waiting_->bind(1, songId.toStdString());
    if (waiting_->executeStep() && waiting_->getColumn(0).getInt() != 0)
        *gain -= scaleStep;
}

} // namespace Tolva::GainRescaleFill
