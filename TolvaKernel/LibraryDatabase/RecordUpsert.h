#pragma once

#include "TolvaKernel/LibraryDatabase/DerivedSongColumns.h"
#include "TolvaKernel/LibraryDatabase/RecordColumns.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <optional>
#include <string>
#include <vector>

namespace Tolva {

// The statements and binding of a record type's update-or-insert.
template <class Record>
struct RecordUpsertStatements {
    static const std::string& update()
    {
        static const std::string sql =
            RecordColumns::updateStatement(Record::tableName, Record::columnNames, Record::keyColumnCount);
        return sql;
    }
    static const std::string& insert()
    {
        static const std::string sql = RecordColumns::insertStatement(Record::tableName, Record::columnNames);
        return sql;
    }
    static void bind(SQLite::Statement& statement, const Record& record) { RecordColumns::bind(statement, record); }
    // Binds the record to the insert statement and runs it.
    static void insertRow(SQLite::Statement& statement, const Record& record)
    {
        bind(statement, record);
        statement.exec();
    }
};

template <>
struct RecordUpsertStatements<SongRecord> {
    static const std::string& update() { return SongRecord::updateStatement(); }
    static const std::string& insert() { return SongRecord::insertWithDerivedStatement(); }
    static void bind(SQLite::Statement& statement, const SongRecord& record) { record.bindNamed(statement); }
    static void insertRow(SQLite::Statement& statement, const SongRecord& record)
    {
        const DerivedSongColumns derived = DerivedSongColumns::of(record);
        record.bindForInsertWithDerived(statement, derived);
        statement.exec();
    }
};

// Saves records by update-or-insert on their primary key: an UPDATE of every other column, then a
// plain INSERT when the UPDATE changed no row. A stored row thus changes in place and keeps the rows
// that refer to it, which a delete-and-insert would cascade away. Both statements are prepared once
// and reused for every record saved through the same object, within one transaction of `db`.
template <class Record>
class RecordUpsert {
public:
    explicit RecordUpsert(SQLite::Database& db) : db_(db), update_(db, RecordUpsertStatements<Record>::update()) {}

    void save(const Record& record)
    {
        update_.reset();
        RecordUpsertStatements<Record>::bind(update_, record);
        if (update_.exec() > 0)
            return;
        if (!insert_)
            insert_.emplace(db_, RecordUpsertStatements<Record>::insert());
        insert_->reset();
        RecordUpsertStatements<Record>::insertRow(*insert_, record);
    }

    // Saves the records in list order; the first failure is thrown and stops the loop.
    static void saveAll(SQLite::Database& db, const std::vector<Record>& records)
    {
        RecordUpsert upsert(db);
        for (const Record& record : records)
            upsert.save(record);
    }

private:
    SQLite::Database& db_;
    SQLite::Statement update_;
    std::optional<SQLite::Statement> insert_;
};

} // namespace Tolva
