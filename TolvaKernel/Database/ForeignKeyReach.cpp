/*
 * Records, through SQLite's authorizer callback, what the statements prepared on a connection may
 * write, then matches that record against the schema's foreign keys. While a statement is being
 * prepared SQLite calls authorize, which passes the action to note, and note files it under added
 * rows, removed rows or updated columns. After the writes, tablesToCheck reads the references from
 * the schema and returns the child tables whose references may no longer resolve. Names are
 * lower-cased on both sides, so plain set lookups can match them.
 */
#include "TolvaKernel/Database/ForeignKeyReach.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QString>

#include <vector>

namespace Tolva {

namespace {

// SQLite passes null for arguments an action does not use; these become an empty string, since a
// std::string must not be built from null.
std::string lowered(const char* name)
{
    return name ? QString::fromUtf8(name).toLower().toStdString() : std::string();
}

struct Reference {
    std::string child;
    std::string parent;
    std::string childColumn;
};

std::vector<Reference> references(SQLite::Database& db)
{
    std::vector<Reference> found;
    SQLite::Statement query(db, "SELECT lower(m.name), lower(f.\"table\"), lower(f.\"from\") "
                                "FROM sqlite_master AS m, pragma_foreign_key_list(m.name) AS f WHERE m.type = 'table'");
    while (query.executeStep())
        found.push_back({query.getColumn(0).getString(), query.getColumn(1).getString(), query.getColumn(2).getString()});
    return found;
}

// The columns of the table's primary key and of its unique indexes: changing one may drop a key that
// rows refer to, directly or by replacing the row it now collides with.
std::set<std::string> uniqueColumns(SQLite::Database& db, const std::string& table)
{
    std::set<std::string> columns;
    // pk is the column's position within the primary key, counted from 1, and 0 outside it. An
    // index entry that is an expression or the rowid has no column name and is left out.
    SQLite::Statement query(db, "SELECT lower(name) FROM pragma_table_info(?1) WHERE pk > 0 UNION "
                                "SELECT lower(c.name) FROM pragma_index_list(?1) AS i, pragma_index_info(i.name) AS c "
                                "WHERE i.\"unique\" AND c.name IS NOT NULL");
    query.bind(1, table);
    while (query.executeStep())
        columns.insert(query.getColumn(0).getString());
    return columns;
}

} // namespace

ForeignKeyReach::ForeignKeyReach(SQLite::Database& db) : db_(db)
{
    // The authorizer runs when a statement is prepared, not when it is stepped, so a statement
    // prepared earlier goes unrecorded.
    sqlite3_set_authorizer(db_.getHandle(), &ForeignKeyReach::authorize, this);
}

ForeignKeyReach::~ForeignKeyReach()
{
    sqlite3_set_authorizer(db_.getHandle(), nullptr, nullptr);
}

int ForeignKeyReach::authorize(void* self, int action, const char* first, const char* second, const char*, const char*)
{
    static_cast<ForeignKeyReach*>(self)->note(action, first, second);
    // Any other answer would make SQLite refuse or alter the statement; this class only listens.
    return SQLITE_OK;
}

void ForeignKeyReach::note(int action, const char* first, const char* second)
{
    switch (action) {
    case SQLITE_INSERT:
        // An insert that replaces a row removes the one it collides with.
        rowsAdded_.insert(lowered(first));
        rowsRemoved_.insert(lowered(first));
        break;
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
        rowsAdded_.insert(lowered(first));
        break;
    case SQLITE_DELETE:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
        rowsRemoved_.insert(lowered(first));
        break;
    case SQLITE_UPDATE:
        updated_.insert({lowered(first), lowered(second)});
        break;
    // For this action the first argument is the database name and the second the table, unlike the
    // cases above.
    case SQLITE_ALTER_TABLE:
        // A renamed or altered table may gain references or lose the name others refer to.
        rowsAdded_.insert(lowered(second));
        rowsRemoved_.insert(lowered(second));
        break;
    default:
        break;
    }
}

std::set<std::string> ForeignKeyReach::tablesToCheck() const
{
    std::set<std::string> tables;
    for (const Reference& reference : references(db_)) {
        // If songs.album_id refers to albums, inserting a song or updating album_id selects songs.
        // Deleting an album, or updating a unique column of albums, selects songs as well, because
        // the broken reference would sit in the child.
        const bool childWritten = rowsAdded_.contains(reference.child)
                                  || updated_.contains({reference.child, reference.childColumn});
        bool parentKeyLost = rowsRemoved_.contains(reference.parent);
        if (!parentKeyLost) {
            for (const std::string& key : uniqueColumns(db_, reference.parent))
                parentKeyLost = parentKeyLost || updated_.contains({reference.parent, key});
        }
        if (childWritten || parentKeyLost)
            tables.insert(reference.child);
    }
    return tables;
}

} // namespace Tolva
