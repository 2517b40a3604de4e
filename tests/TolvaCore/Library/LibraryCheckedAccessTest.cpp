// What the library answers callers outside it: checked writes and reads whose failures reach the caller
// as the library's error, songs by identifiers, and the search's light rows.
#include "../LibraryTestFixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace Tolva;
using namespace LibraryTesting;

namespace {

// Checks how the library carries work to its database queue and brings the outcome back.
// checkedWrite and checkedRead return once the work is done and throw a LibraryError whose code
// tells a failed statement from a closed database; enqueueWrite hands the same outcome to a
// callback on the queue instead. runOnDatabaseQueueAndWait passes the work's own exception through
// unchanged. The read tests store rows first and check their order and what happens to identifiers
// that are not stored. failureOf turns a thrown LibraryError into a code that can be compared.
class LibraryCheckedAccessTest : public LibraryFixture {
protected:
    // The code of the library error `work` threw; none when it threw nothing.
    static std::optional<LibraryErrorCode> failureOf(const std::function<void()>& work)
    {
        // Just LibraryError is caught: an exception of another type escapes and fails the test, so
        // a raw database error cannot pass for the library's own.
        try {
            work();
        } catch (const LibraryError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    void closeForRestore() { library->closeDatabaseForRestore(); }
};

TEST_F(LibraryCheckedAccessTest, AWriteIsStoredOnTheDatabaseQueueAndReadBack)
{
    // Set inside the work and read right after the call, which holds because checkedWrite returns
    // only when the work has run.
    bool onQueue = false;
    library->checkedWrite("test", [&](LibraryDatabase& database) {
        onQueue = library->databaseQueue().isCurrent();
        database.writes().saveSongRecords({songRow(QStringLiteral("a"), QStringLiteral("Angel"))});
    });
    EXPECT_TRUE(onQueue);
    const auto title = library->checkedRead("test", [](const LibraryDatabase& database) {
        return database.read("test", [](SQLite::Database& db) {
            return QString::fromStdString(db.execAndGet("SELECT title FROM songs WHERE id = 'a'").getString());
        });
    });
    EXPECT_EQ(title, QStringLiteral("Angel"));
}

TEST_F(LibraryCheckedAccessTest, FailuresReachTheCallerAsTheLibrarysError)
{
    // The statement names a table that does not exist, so SQLite refuses it while the database
    // itself is open and usable.
    const auto failingStatement = [](LibraryDatabase& database) {
        database.write("test", [](SQLite::Database& db) { db.exec("INSERT INTO no_such_table VALUES (1)"); });
    };
    EXPECT_EQ(failureOf([&] { library->checkedWrite("test", failingStatement); }), LibraryErrorCode::writeFailed);

    // With the songs table hidden the reads fail in their statements although the database is
    // open, which sets readFailed apart from the databaseUnavailable checked after closing.
    hideSongsTable();
    const struct {
        const char* name;
        std::function<void()> read;
    } reads[] = {
        {"songs by identifiers", [&] { library->songsWithIdentifiers("test", {QStringLiteral("a")}); }},
        {"every search row", [&] { library->searchGroupRows(); }},
        {"named search rows", [&] { library->searchGroupRows(QSet<QString>{QStringLiteral("a")}); }},
    };
    for (const auto& read : reads)
        EXPECT_EQ(failureOf(read.read), LibraryErrorCode::readFailed) << read.name;
    restoreSongsTable();

    closeForRestore();
    // The work is empty and cannot fail by itself, so the error comes from the closed database.
    EXPECT_EQ(failureOf([&] { library->checkedWrite("test", [](LibraryDatabase&) {}); }), LibraryErrorCode::databaseUnavailable);
    EXPECT_EQ(failureOf([&] { library->searchGroupRows(); }), LibraryErrorCode::databaseUnavailable);
    EXPECT_EQ(library->openedDatabase(), nullptr);
}

TEST_F(LibraryCheckedAccessTest, SongsComeInTheOrderAskedWithoutThoseNotStored)
{
    saveRows({songRow(QStringLiteral("a"), QStringLiteral("Angel")), songRow(QStringLiteral("b"), QStringLiteral("Blue Monday"))});
    bumpVersion();
    // Asked for as b, gone, a and answered as b, a: the missing song leaves no gap, and the order
    // is neither that of storing nor that of the identifiers.
    const SongList songs = library->songsWithIdentifiers("test", {QStringLiteral("b"), QStringLiteral("gone"), QStringLiteral("a")});
    EXPECT_EQ(identifiers(songs), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

TEST_F(LibraryCheckedAccessTest, SearchRowsComeInRowOrderAndNamedOnesLeaveOutTheGone)
{
    // The song stored first has the identifier that sorts last, so rows ordered by identifier
    // would come out reversed and fail below.
    auto first = songRow(QStringLiteral("z"), QStringLiteral("Atrocity Exhibition"));
    first.albumTitle = QStringLiteral("Closer");
    first.artistName = QStringLiteral("Joy Division");
    first.discNumber = 1;
    first.albumTrackNumber = 1;
    auto second = songRow(QStringLiteral("a"));
    second.albumTitle = QStringLiteral("Closer");
    second.artistName = QStringLiteral("Joy Division");
    second.albumTrackNumber = 2;
    saveRows({first, second});

    const std::vector<SearchGroupRow> rows = library->searchGroupRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].identifier, QStringLiteral("z"));
    EXPECT_EQ(rows[0].title, QStringLiteral("Atrocity Exhibition"));
    EXPECT_EQ(rows[0].albumTitle, QStringLiteral("Closer"));
    EXPECT_EQ(rows[0].artist, QStringLiteral("Joy Division"));
    EXPECT_EQ(rows[0].disc, 1);
    EXPECT_EQ(rows[0].track, 1);
    // A song without a title is listed with an empty one; row order is the order of storing.
    EXPECT_EQ(rows[1].title, QString());
    EXPECT_LT(rows[0].order, rows[1].order);

    const auto named = library->searchGroupRows(QSet<QString>{QStringLiteral("a"), QStringLiteral("gone")});
    ASSERT_EQ(named.size(), 1u);
    // A row read by name equals the one from the full read in every compared field.
    EXPECT_EQ(named[0], rows[1]);
}

TEST_F(LibraryCheckedAccessTest, AQueuedWriteTellsItsEndOnTheDatabaseQueue)
{
    const struct {
        const char* name;
        std::function<void(LibraryDatabase&)> write;
        // Empty when the write is expected to succeed.
        std::optional<LibraryErrorCode> told;
    } cases[] = {
        {"stored", [](LibraryDatabase& database) { database.writes().saveSongRecords({songRow(QStringLiteral("q"))}); }, std::nullopt},
        {"failed", [](LibraryDatabase&) { throw std::runtime_error("disk full"); }, LibraryErrorCode::writeFailed},
    };
    for (const auto& write : cases) {
        // The outer optional tells whether the callback ran at all, the inner one what it was
        // told: empty for success, a code for a failure.
        std::optional<std::optional<LibraryErrorCode>> told;
        bool onQueue = false;
        library->enqueueWrite("test", write.write, [&](const std::optional<LibraryError>& failure) {
            onQueue = library->databaseQueue().isCurrent();
            // Both branches have the inner optional's type, so the outer one is filled even on
            // success; assigning a bare std::nullopt would instead look as if the callback had
            // never run.
            told = failure ? std::optional(failure->code()) : std::nullopt;
        });
        // The callback writes to locals of this loop pass, so it has to finish before they are
        // read and before they go out of scope.
        library->waitForQueuedWrites();
        ASSERT_TRUE(told) << write.name;
        EXPECT_EQ(*told, write.told) << write.name;
        EXPECT_TRUE(onQueue) << write.name;
    }
    // One song is found after both cases, the one from the write that succeeded.
    EXPECT_EQ(library->songsWithIdentifiers("test", {QStringLiteral("q")}).size(), 1u);

    closeForRestore();
    std::optional<LibraryError> unavailable;
    // A closed database is reported through the callback as well; enqueueWrite does not throw it
    // at the caller.
    library->enqueueWrite("test", [](LibraryDatabase&) {}, [&](const std::optional<LibraryError>& failure) { unavailable = failure; });
    library->waitForQueuedWrites();
    ASSERT_TRUE(unavailable);
    EXPECT_EQ(unavailable->code(), LibraryErrorCode::databaseUnavailable);
}

TEST_F(LibraryCheckedAccessTest, WorkWaitedForOnTheDatabaseQueueThrowsItsOwnError)
{
    bool onQueue = false;
    // Unlike the runtime_error in the queued write above, which is told as writeFailed, this
    // exception keeps its type on the way back to the waiting caller.
    EXPECT_THROW(library->runOnDatabaseQueueAndWait([&] {
        onQueue = library->databaseQueue().isCurrent();
        throw std::logic_error("its own");
    }),
                 std::logic_error);
    EXPECT_TRUE(onQueue);
}

} // namespace
