#include "TolvaKernel/LibraryDatabase/DerivedColumnPass.h"

#include "TolvaKernel/LibraryDatabase/LibrarySchema.h"
#include "TolvaKernel/LibraryDatabase/ParallelRowPass.h"
#include "TolvaKernel/LibraryDatabase/UnicodeSQLFunctions.h"

#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace Tolva::DerivedColumnPass {

namespace {

// The texts the derived columns come from and the columns as stored. A value this cannot read as the
// SQL functions do (a title that is not text) reads as none, and the row is left to SQL.
constexpr const char* derivedColumnsRead =
    "CASE WHEN typeof(title) IN ('text', 'null') THEN COALESCE(title, '') END, "
    "CASE WHEN typeof(searchable_string) = 'text' THEN searchable_string END, "
    "CASE WHEN typeof(sortable_title) = 'text' THEN sortable_title END, "
    "CASE WHEN typeof(title_order_key) = 'blob' THEN title_order_key END, "
    "CASE WHEN typeof(COALESCE(album_artist_name, artist_name, '')) IN ('text', 'blob') "
    "THEN COALESCE(album_artist_name, artist_name, '') END, "
    "CASE WHEN typeof(COALESCE(album_title, '')) IN ('text', 'blob') THEN COALESCE(album_title, '') END";

// What a row needs: nothing, every column rewritten by SQL, or this order key stored.
constexpr char rewriteInSQL = '!';
constexpr char storeKey = '=';

std::optional<std::string> change(const ParallelRowPass::Row& row)
{
    const auto& [title, searchableString, sortableTitle, orderKey, artist, album] =
        std::tie(row.columns[0], row.columns[1], row.columns[2], row.columns[3], row.columns[4], row.columns[5]);
    if (!title || !searchableString || !sortableTitle)
        return std::string(1, rewriteInSQL);
    const QString text = QString::fromUtf8(title->data(), qsizetype(title->size()));
    const std::string sortable = UnicodeSQLFunctions::sortableTransform(text).toUtf8().toStdString();
    if (*searchableString != UnicodeSQLFunctions::searchable(text).toUtf8().toStdString() || *sortableTitle != sortable)
        return std::string(1, rewriteInSQL);
    const auto bytes = [](const std::optional<std::string>& value) {
        return value ? std::string_view(*value) : std::string_view();
    };
    std::string key = UnicodeSQLFunctions::titleOrderKey(sortable, bytes(artist), bytes(album));
    if (orderKey && *orderKey == key)
        return std::nullopt;
    return storeKey + key;
}

} // namespace

int rewriteWhereDiffer(SQLite::Database& db, ParallelRowPass::Rowids rowids)
{
    int rewritten = 0;
    bool rewroteInSQL = false;
    SQLite::Statement inSQL(db, "UPDATE songs SET " + LibrarySchema::derivedColumnAssignments("") + " WHERE rowid = ?");
    SQLite::Statement storeKeyOnly(db, "UPDATE songs SET title_order_key = ?2 WHERE rowid = ?1");
    // No copy kept by the change stamp (SongChangeStamp) holds an order key: a pass that stored keys
    // alone leaves the stamp as it was, so the fill after an upgrade does not make them stale.
    const std::int64_t stamp = db.execAndGet("SELECT stamp FROM song_change_stamp").getInt64();
    ParallelRowPass::run(
        db, "songs", derivedColumnsRead, 6, change,
        [&](std::int64_t rowid, const std::string& value) {
            const bool keyOnly = value.front() == storeKey;
            SQLite::Statement& statement = keyOnly ? storeKeyOnly : inSQL;
            statement.reset();
            statement.bind(1, static_cast<int64_t>(rowid));
            if (keyOnly)
                statement.bindNoCopy(2, static_cast<const void*>(value.data() + 1), int(value.size() - 1));
            statement.exec();
            rewroteInSQL = rewroteInSQL || !keyOnly;
            ++rewritten;
        },
        ParallelRowPass::defaultBatchRows, rowids);
    if (rewritten > 0 && !rewroteInSQL) {
        SQLite::Statement keep(db, "UPDATE song_change_stamp SET stamp = ?");
        keep.bind(1, static_cast<int64_t>(stamp));
        keep.exec();
    }
    return rewritten;
}

} // namespace Tolva::DerivedColumnPass
