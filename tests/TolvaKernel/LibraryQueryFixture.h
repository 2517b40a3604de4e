/*
 * Gives query tests a library to fill and the means to compare what comes back. A test chains
 * setters on a song builder, hands the finished record to the fixture, which inserts it through
 * the database's write call, and can then attach user state or run plain SQL. Results are reduced
 * to lists of ids for comparison. The sort language and the music folder provider are set through
 * static calls rather than on the database, so the fixture puts both back when a test ends.
 */
#pragma once

#include "TolvaKernel/KernelStorage.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include "VeskKitCore/Text/LocalizedPrefixes.h"

#include "Support/TemporaryHome.h"

#include <SQLiteCpp/Statement.h>

#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace TestSupport {

// A song row built field by field: `TestSong("a").title("Blue").album("Kind of Blue").albumArtist("Miles")`.
class TestSong {
public:
    explicit TestSong(const QString& id)
    {
        record_.id = id;
        record_.filename = id;
        record_.assetURL = QStringLiteral("file:///music/") + id;
        record_.dateAdded = QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
        record_.dateImported = record_.dateAdded;
    }

    TestSong& title(std::optional<QString> value) { record_.title = std::move(value); return *this; }
    TestSong& artist(std::optional<QString> value) { record_.artistName = std::move(value); return *this; }
    TestSong& albumArtist(std::optional<QString> value) { record_.albumArtistName = std::move(value); return *this; }
    TestSong& album(std::optional<QString> value) { record_.albumTitle = std::move(value); return *this; }
    TestSong& genre(std::optional<QString> value) { record_.genre = std::move(value); return *this; }
    TestSong& composer(std::optional<QString> value) { record_.composer = std::move(value); return *this; }
    TestSong& format(std::optional<QString> value) { record_.format = std::move(value); return *this; }
    TestSong& filename(std::optional<QString> value) { record_.filename = std::move(value); return *this; }
    TestSong& assetURL(const QString& value) { record_.assetURL = value; return *this; }
    // The disc is written on every call: track(3) also sets disc 1, replacing a disc set earlier.
    TestSong& track(qint64 number, qint64 disc = 1)
    {
        record_.albumTrackNumber = number;
        record_.discNumber = disc;
        return *this;
    }
    TestSong& year(std::optional<qint64> value) { record_.yearReleased = value; return *this; }
    TestSong& compilation(bool value = true) { record_.isPartOfCompilation = value; return *this; }
    TestSong& systemLibraryItem() { record_.isSystemLibraryItem = true; return *this; }
    // Moves only the added date; the imported date stays at the constructor's value.
    TestSong& added(const QDateTime& date) { record_.dateAdded = date; return *this; }
    TestSong& duration(double seconds) { record_.playbackDuration = seconds; return *this; }
    TestSong& fileSize(qint64 bytes) { record_.fileSize = bytes; return *this; }

    // Refers into the builder, so the reference must not outlive a temporary one.
    const Tolva::SongRecord& record() const { return record_; }

private:
    Tolva::SongRecord record_;
};

// The user state of one song, as a user_metadata row.
struct TestMetadata {
    bool favorite = false;
    bool hidden = false;
    bool skipWhenShuffling = false;
    int plays = 0;
    int skips = 0;
    // Bound as given, with no date conversion here, so write it in the stored form, such as
    // 2024-01-01 00:00:00.000.
    std::optional<QString> lastPlayed = std::nullopt; // stored date text
};

// An in-memory library database in a fresh home, English sort prefixes, no music folder provider.
class LibraryQueryTest : public ::testing::Test {
protected:
    LibraryQueryTest() { VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(QStringLiteral("en")); }

    // Runs after failed tests too, and clears the provider even if the test never set one, so
    // neither setting leaks into the next test.
    ~LibraryQueryTest() override
    {
        Tolva::KernelStorage::setMusicFolderProvider({});
        VeskKitCore::LocalizedPrefixes::setLanguageCodeForTesting(std::nullopt);
    }

    // Copies the record into the list, so passing a temporary builder chain is fine.
    void add(const TestSong& song) { add(std::vector<Tolva::SongRecord>{song.record()}); }

    void add(const std::vector<Tolva::SongRecord>& records)
    {
        database->write("test insert", [&](SQLite::Database& db) {
            SQLite::Statement insert(db, Tolva::SongRecord::insertStatement());
            for (const Tolva::SongRecord& record : records) {
                // SQLite refuses new bindings on a statement that has run until it is reset. A
                // reset keeps the old values, so the record has to bind each parameter again.
                insert.reset();
                record.bindNamed(insert);
                insert.exec();
            }
        });
    }

    void setMetadata(const QString& songId, const TestMetadata& metadata)
    {
        database->write("test metadata", [&](SQLite::Database& db) {
            // A second call for the same song replaces its row instead of merging: fields left out
            // of the new metadata go back to false, 0 or no date.
            SQLite::Statement insert(db, "INSERT OR REPLACE INTO user_metadata (song_id, is_favorite, is_hidden, "
                                         "skip_when_shuffling, play_count, skip_count, date_last_played, "
                                         "last_modified) VALUES (?, ?, ?, ?, ?, ?, ?, '2024-01-01 00:00:00.000')");
            Tolva::RowCoding::bind(insert, 1, songId);
            Tolva::RowCoding::bind(insert, 2, metadata.favorite);
            Tolva::RowCoding::bind(insert, 3, metadata.hidden);
            Tolva::RowCoding::bind(insert, 4, metadata.skipWhenShuffling);
            Tolva::RowCoding::bind(insert, 5, metadata.plays);
            Tolva::RowCoding::bind(insert, 6, metadata.skips);
            Tolva::RowCoding::bind(insert, 7, metadata.lastPlayed);
            insert.exec();
        });
    }

    void execute(const char* sql)
    {
        database->write("test statement", [&](SQLite::Database& db) { db.exec(sql); });
    }

    void useMusicFolder(const QString& path)
    {
        // The path is captured by value because the provider is called after this function has
        // returned.
        Tolva::KernelStorage::setMusicFolderProvider([path] { return std::optional<QUrl>(QUrl::fromLocalFile(path)); });
    }

    // Keeps the order of the songs, so a test can check how a query sorts; use sorted() on the
    // result where the order does not matter.
    static std::vector<QString> ids(const std::vector<Tolva::SongRecord>& songs)
    {
        std::vector<QString> result;
        for (const Tolva::SongRecord& song : songs)
            result.push_back(song.id);
        return result;
    }

    static std::vector<QString> sorted(std::vector<QString> texts)
    {
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    // Every operation of a closed database fails naming itself.
    template <class Call>
    static void expectFailureNamed(const char* operation, Call&& call)
    {
        // A call that returns normally is recorded as a failure. An exception of another type is
        // not caught here and fails the test through GoogleTest.
        try {
            call();
            ADD_FAILURE() << operation << " did not throw";
        } catch (const Tolva::LibraryDatabaseError& error) {
            EXPECT_EQ(error.operation(), QString::fromLatin1(operation));
        }
    }

    // Declared before the database, so the home exists when the library opens and is removed only
    // after it has closed.
    TemporaryHome home;
    std::unique_ptr<Tolva::LibraryDatabase> database = Tolva::LibraryDatabase::openInMemory();
};

} // namespace TestSupport
