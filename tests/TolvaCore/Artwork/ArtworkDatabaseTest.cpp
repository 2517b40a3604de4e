// The artwork index: mappings kept and answered at once, no read left open, purges by exact prefix.
#include "TolvaCore/Artwork/ArtworkDatabase.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Tolva {
namespace {

// Drives ArtworkDatabase on a real SQLite file in a temporary folder. Its answers come from an
// in-memory mapping cache backed by the file, and the tests tell the two apart by closing and
// reopening the database. Some work finishes later, so drain is called before a test relies on its
// effect. A second connection inspects or edits the file directly where the class offers no way to
// do so.
class ArtworkDatabaseTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("ArtworkCache.sqlite")); }
    std::unique_ptr<ArtworkDatabase> open() { return std::make_unique<ArtworkDatabase>(path()); }

    // A second connection, as another reader or a test's direct edit would use.
    SQLite::Database direct() const { return SQLite::Database(path().toStdString(), SQLite::OPEN_READWRITE); }

    // GoogleTest builds a new fixture for each test, so each starts without a file. The databases
    // are locals of the test bodies and so close before this folder is removed.
    QTemporaryDir dir;
};

TEST_F(ArtworkDatabaseTest, MappingsAreAnsweredAtOnceAndPersist)
{
    {
        auto database = open();
        EXPECT_EQ(database->digest(QStringLiteral("/a.mp3?size=1x1")), std::nullopt);
        // The miss is remembered, so the GUI-thread peek knows the absence.
        EXPECT_EQ(database->cachedDigest(QStringLiteral("/a.mp3?size=1x1")), std::optional<std::optional<QString>>(std::in_place));
        database->setDigest(QStringLiteral("abc1x1"), QStringLiteral("/a.mp3?size=1x1"));
        // The new mapping must replace the miss remembered a few lines up, or the old absence
        // would still be answered.
        EXPECT_EQ(database->digest(QStringLiteral("/a.mp3?size=1x1")), QStringLiteral("abc1x1"));
        EXPECT_TRUE(database->isReady());
    }
    auto reopened = open();
    // The outer optional is empty, meaning not known yet, whereas an empty inner one means known
    // to be absent. The cache belongs to the object and starts cold after reopening.
    EXPECT_EQ(reopened->cachedDigest(QStringLiteral("/a.mp3?size=1x1")), std::nullopt);
    // No drain came before the close, so destroying the first database must itself have finished
    // the write.
    EXPECT_EQ(reopened->digest(QStringLiteral("/a.mp3?size=1x1")), QStringLiteral("abc1x1"));
    EXPECT_EQ(reopened->statistics().value(QStringLiteral("mappingCount")), 1);
}

TEST_F(ArtworkDatabaseTest, PrewarmFillsTheMappingCache)
{
    // The temporary is destroyed at the end of this statement, so the row is in the file and the
    // next database starts with an empty cache.
    open()->setDigest(QStringLiteral("d"), QStringLiteral("k"));
    auto database = open();
    database->prewarmMappingCache();
    // Prewarming runs in the background, and the peek below never reads the file, so without this
    // wait it could come too early.
    database->drain();
    EXPECT_EQ(database->cachedDigest(QStringLiteral("k")), std::optional<std::optional<QString>>(QStringLiteral("d")));
}

// A SELECT left on its row would hold a read transaction: the log could never be checkpointed.
TEST_F(ArtworkDatabaseTest, LookupsLeaveNoReadTransactionOpen)
{
    open()->setDigest(QStringLiteral("d"), QStringLiteral("k"));
    auto database = open();
    // Each lookup must find its row, because only a statement that stopped on a row could keep a
    // read open. Hence the checks on all three kinds.
    ASSERT_EQ(database->digest(QStringLiteral("k")), QStringLiteral("d"));
    database->setFileDigest(QStringLiteral("f"), QStringLiteral("/x"), 1.0, 2);
    ASSERT_EQ(database->fileDigest(QStringLiteral("/x"), 1.0, 2), QStringLiteral("f"));
    database->setEntityIndex(QStringLiteral("e"), QStringLiteral("s"), QStringLiteral("i"));
    ASSERT_TRUE(database->entityIndex(QStringLiteral("e")).has_value());

    auto other = direct();
    SQLite::Statement checkpoint(other, "PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_TRUE(checkpoint.executeStep());
    // The first column of the checkpoint's result is its busy flag, and 0 means that nothing
    // blocked it. The database under test is still open at this point.
    EXPECT_EQ(checkpoint.getColumn(0).getInt(), 0) << "checkpoint was blocked by an open read";
}

TEST_F(ArtworkDatabaseTest, PurgeByPrefixIsAnExactPrefixTest)
{
    auto database = open();
    // Chosen against LIKE, where % and _ are wildcards and ASCII case is ignored: "/50xyoff.mp3"
    // and "/50%_OFF.mp3" would both match the prefix "/50%_off.mp3". The last key contains the
    // text, but not at its start.
    const QStringList keys = {QStringLiteral("/50%_off.mp3?size=1x1"), QStringLiteral("/50%_off.mp3"),
                              QStringLiteral("/50xyoff.mp3"), QStringLiteral("/50%_OFF.mp3"),
                              QStringLiteral("/other/50%_off.mp3")};
    for (const QString& key : keys)
        database->setDigest(QStringLiteral("d:") + key, key);
    // Returns the digests of the removed rows, not their keys. Each digest here carries its key,
    // so the result shows which rows went, and sorting makes the comparison independent of row
    // order.
    QStringList removed = database->removeDigests(QStringLiteral("/50%_off.mp3"));
    removed.sort();
    EXPECT_EQ(removed, (QStringList{QStringLiteral("d:/50%_off.mp3"), QStringLiteral("d:/50%_off.mp3?size=1x1")}));
    EXPECT_EQ(database->digest(QStringLiteral("/50xyoff.mp3")), QStringLiteral("d:/50xyoff.mp3"));
    EXPECT_EQ(database->digest(QStringLiteral("/50%_OFF.mp3")), QStringLiteral("d:/50%_OFF.mp3"));
    EXPECT_EQ(database->digest(QStringLiteral("/50%_off.mp3")), std::nullopt);
}

TEST_F(ArtworkDatabaseTest, FileDigestsHoldOnlyForTheSameDateAndSize)
{
    struct Case {
        double date;
        qint64 size;
        bool answers;
    };
    // The row is stored with date 100.0 and size 7. A difference of 0.0005 is tolerated and 0.002
    // is not, while the size must match exactly.
    for (const Case& c : {Case{100.0005, 7, true}, Case{100.002, 7, false}, Case{100.0, 8, false}}) {
        auto database = open();
        database->setFileDigest(QStringLiteral("dg"), QStringLiteral("/f.flac"), 100.0, 7);
        EXPECT_EQ(database->fileDigest(QStringLiteral("/f.flac"), c.date, c.size).has_value(), c.answers) << c.date;
        // A mismatch also deletes the row, and this waits for that deletion before asking again
        // with the original values.
        database->drain();
        // A stale row is gone even for the date and size it was stored with.
        EXPECT_EQ(database->fileDigest(QStringLiteral("/f.flac"), 100.0, 7).has_value(), c.answers);
    }
}

TEST_F(ArtworkDatabaseTest, EntitySourcesAreForgottenByEntityOrSong)
{
    auto database = open();
    database->setEntityIndex(QStringLiteral("tolva://album/?title=A"), QStringLiteral("file:///a.mp3"), QStringLiteral("s1"));
    database->setEntityIndex(QStringLiteral("tolva://artist/?name=B"), QStringLiteral("file:///a.mp3"), QStringLiteral("s1"));
    database->setEntityIndex(QStringLiteral("tolva://album/?title=C"), QStringLiteral("file:///c.mp3"), QStringLiteral("s2"));
    // Goes by the song identifier, the third argument above, so it removes both the album and the
    // artist entry that drew on s1 and leaves s2.
    database->removeEntityIndexForSong(QStringLiteral("s1"));
    EXPECT_FALSE(database->entityIndex(QStringLiteral("tolva://album/?title=A")));
    EXPECT_FALSE(database->entityIndex(QStringLiteral("tolva://artist/?name=B")));
    EXPECT_EQ(database->entityIndex(QStringLiteral("tolva://album/?title=C"))->songAssetUrl, QStringLiteral("file:///c.mp3"));
}

TEST_F(ArtworkDatabaseTest, TrimKeepsTheNewestRows)
{
    auto database = open();
    for (int i = 0; i < 8; ++i)
        database->setDigest(QStringLiteral("d"), QStringLiteral("k%1").arg(i));
    // The rows must be in the file before the other connection updates them, or the update would
    // miss some.
    database->drain();
    {
        auto other = direct();
        // Gives k0 to k7 the times 1000 to 1007. Rows written in one quick loop could share a
        // time, and the newest would then be undecided.
        other.exec("UPDATE artwork_mapping SET created_at = 1000 + CAST(substr(url_path, 2) AS INTEGER)");
    }
    // A limit of 0 removes nothing: it does not mean keep no rows.
    database->trim(0, 50000, 10000);
    EXPECT_EQ(database->statistics().value(QStringLiteral("mappingCount")), 8);
    database->trim(8, 1, 1);
    EXPECT_EQ(database->statistics().value(QStringLiteral("mappingCount")), 8);
    database->trim(5, 1, 1);
    EXPECT_EQ(database->statistics().value(QStringLiteral("mappingCount")), 5);
    auto other = direct();
    // Keeping five of eight leaves k3 to k7. MIN compares text here, which matches number order
    // because the numbers have one digit.
    EXPECT_EQ(other.execAndGet("SELECT MIN(url_path) FROM artwork_mapping").getString(), "k3");
}

TEST_F(ArtworkDatabaseTest, SchemaVersionIsRepairedButNeverLowered)
{
    // Text that is no number and a version below 1 both become 1. A stored 2 is higher than that
    // and stays.
    for (const auto& [stored, expected] : {std::pair{"abc", "1"}, std::pair{"0", "1"}, std::pair{"2", "2"}}) {
        // Opening and closing once creates the table and its version row, which the edit below
        // needs. The second open does the repair.
        open().reset();
        {
            auto other = direct();
            SQLite::Statement set(other, "UPDATE schema_meta SET value = ? WHERE key = 'schema_version'");
            set.bind(1, stored);
            set.exec();
        }
        open().reset();
        auto other = direct();
        EXPECT_EQ(other.execAndGet("SELECT value FROM schema_meta WHERE key = 'schema_version'").getString(), expected);
    }
}

TEST_F(ArtworkDatabaseTest, ClearAllEmptiesEveryTable)
{
    auto database = open();
    database->setDigest(QStringLiteral("d"), QStringLiteral("k"));
    database->setFileDigest(QStringLiteral("d"), QStringLiteral("/f"), 1, 1);
    database->setEntityIndex(QStringLiteral("e"), QStringLiteral("s"), QStringLiteral("i"));
    database->clearAll();
    const auto counts = database->statistics();
    // The default of -1 makes a missing entry fail, where a plain lookup would return an invalid
    // value that could pass for 0.
    EXPECT_EQ(counts.value(QStringLiteral("mappingCount"), -1), 0);
    EXPECT_EQ(counts.value(QStringLiteral("digestCount"), -1), 0);
    EXPECT_EQ(counts.value(QStringLiteral("entityIndexCount"), -1), 0);
    // The mapping was in the memory cache too, so clearing the tables alone would still answer "d"
    // here.
    EXPECT_EQ(database->digest(QStringLiteral("k")), std::nullopt);
}

TEST_F(ArtworkDatabaseTest, AFailedOpenAnswersNothingAndKeepsWrittenMappingsInMemory)
{
    // An ordinary file stands where the database path needs a folder, so the database cannot be
    // created.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ArtworkDatabase database(dir.filePath(QStringLiteral("file/ArtworkCache.sqlite")));
    // Waits for the attempt to open, so that not being ready means it failed and not that it is
    // still under way.
    database.drain();
    EXPECT_FALSE(database.isReady());
    EXPECT_EQ(database.digest(QStringLiteral("k")), std::nullopt);
    database.setDigest(QStringLiteral("d"), QStringLiteral("k2"));
    EXPECT_EQ(database.digest(QStringLiteral("k2")), QStringLiteral("d"));
    EXPECT_FALSE(database.entityIndex(QStringLiteral("e")));
    EXPECT_TRUE(database.statistics().isEmpty());
    // Nothing to expect from these: they, and the drain after them, only have to return without a
    // database behind them.
    database.prewarmMappingCache();
    database.trim(1, 1, 1);
    database.drain();
}

} // namespace
} // namespace Tolva
