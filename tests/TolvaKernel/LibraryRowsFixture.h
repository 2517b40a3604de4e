/*
 * Gives each test its own in-memory library database and records the SQL text of statements as
 * they finish. The constructor hooks the recorder in before a test body starts, so seeding through
 * addSongs or execute lands in the same list as the calls under test. A test that counts
 * statements therefore calls takeStatements first to drop what came before, then runs its call and
 * takes the list again.
 */
#pragma once

#include "Support/TemporaryHome.h"

#include "TolvaKernel/KernelStorage.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/LibrarySchema.h"
#include "TolvaKernel/LibraryDatabase/StoredDate.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace LibraryRowsTesting {

// A fresh in-memory library database with helpers to seed rows, read single values and watch which
// statements the database actually runs.
class LibraryRowsTest : public ::testing::Test {
protected:
    LibraryRowsTest()
    {
        // SQLite keeps a trace hook per connection, so it goes on the one handed to the writer.
        // The context is the address of the vector, not of the fixture, and recordStatement casts
        // it back to exactly that type.
        database->dbQueue().withWriter([this](SQLite::Database& db) {
            sqlite3_trace_v2(db.getHandle(), SQLITE_TRACE_PROFILE, &LibraryRowsTest::recordStatement, &statements);
        });
    }

    // The provider is set through a static call and belongs to no fixture object, so one left by
    // useMusicFolder would otherwise carry over into the next test.
    ~LibraryRowsTest() override { Tolva::KernelStorage::setMusicFolderProvider({}); }

    // The parse result is dereferenced unchecked, so the text must have the stored form, such as
    // "2024-01-02 03:04:05.006".
    static QDateTime date(const char* text) { return *Tolva::StoredDate::parse(QString::fromLatin1(text)); }

    static Tolva::SongRecord songRecord(const QString& id, const QString& assetURL = QString())
    {
        Tolva::SongRecord record;
        record.id = id;
        record.filename = id;
        record.assetURL = assetURL.isEmpty() ? QStringLiteral("file:///nowhere/") + id : assetURL;
        record.title = QStringLiteral("Title ") + id;
        record.dateAdded = date("2024-01-02 03:04:05.006");
        record.dateImported = record.dateAdded;
        return record;
    }

    void addSongs(const std::vector<QString>& ids)
    {
        std::vector<Tolva::SongRecord> records;
        for (const QString& id : ids)
            records.push_back(songRecord(id));
        database->writes().saveSongRecords(records);
    }

    // Padding to five digits makes text order equal number order: 2 gives song-00002, which sorts
    // before song-00010.
    static std::vector<QString> numberedIds(int count, const QString& prefix = QStringLiteral("song-"))
    {
        std::vector<QString> ids;
        for (int index = 0; index < count; ++index)
            ids.push_back(prefix + QString::number(index).rightJustified(5, QLatin1Char('0')));
        return ids;
    }

    void execute(const std::string& sql)
    {
        database->write("test", [&](SQLite::Database& db) { db.exec(sql); });
    }

    // Looks at the first column of the first row; no row and a NULL value both come back as
    // nullopt.
    std::optional<std::string> text(const std::string& sql) const
    {
        return database->read("test", [&](SQLite::Database& db) -> std::optional<std::string> {
            SQLite::Statement query(db, sql);
            if (!query.executeStep() || query.isColumnNull(0))
                return std::nullopt;
            return query.getColumn(0).getString();
        });
    }

    // No row gives -1, which keeps it apart from a COUNT of 0.
    long long number(const std::string& sql) const
    {
        return database->read("test", [&](SQLite::Database& db) {
            SQLite::Statement query(db, sql);
            return query.executeStep() ? static_cast<long long>(query.getColumn(0).getInt64()) : -1LL;
        });
    }

    // The statements run since the last call whose text begins with `prefix` (all when empty).
    std::vector<std::string> takeStatements(const std::string& prefix = std::string())
    {
        std::vector<std::string> matching;
        for (const std::string& statement : statements) {
            if (statement.rfind(prefix, 0) == 0)
                matching.push_back(statement);
        }
        // Statements that did not match are dropped as well, so a second call with another prefix
        // cannot find them.
        statements.clear();
        return matching;
    }

    static std::size_t placeholderCount(const std::string& statement)
    {
        return static_cast<std::size_t>(std::count(statement.begin(), statement.end(), '?'));
    }

    // Points the music folder at `path`.
    static void useMusicFolder(const QString& path)
    {
        Tolva::KernelStorage::setMusicFolderProvider([path] { return std::optional<QUrl>(QUrl::fromLocalFile(path)); });
    }

    static void touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio");
    }

    TestSupport::TemporaryHome home;
    std::unique_ptr<Tolva::LibraryDatabase> database = Tolva::LibraryDatabase::openInMemory();
    std::vector<std::string> statements;

private:
    // Called once as each statement finishes a run; cascades and triggers inside it are not reported.
    static int recordStatement(unsigned, void* context, void* statement, void*)
    {
        // sqlite3_sql returns the text with its parameters unexpanded, which is why
        // placeholderCount can count the question marks.
        static_cast<std::vector<std::string>*>(context)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        return 0;
    }
};

} // namespace LibraryRowsTesting
