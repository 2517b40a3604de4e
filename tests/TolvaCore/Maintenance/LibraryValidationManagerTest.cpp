// Library validation compares snapshots by the loss rules and probes the library's own files for evidence.
#include "MaintenanceTestSupport.h"

#include "TolvaCore/Maintenance/LibraryValidationManager.h"

#include "TolvaKernel/LibraryDatabase/SongRecord.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QTemporaryDir>

using namespace Tolva;
using Outcome = LibraryValidating::Outcome;

namespace {

// Builds snapshots and live counts by hand, passes them to the manager and checks the verdict. The
// two helpers fill the same fields, so a test makes a loss by giving them different numbers. The
// first tests work with made-up counts and paths in a temporary folder; the fixture tests at the
// end run against a library whose database is on disk. Expectations have to be set or loaded
// before validate, as a manager without them answers noExpectations instead of comparing.
LibraryExpectations expected(qint64 songs, qint64 favorites = 0)
{
    LibraryExpectations value;
    value.lastUpdated = QDateTime::currentDateTimeUtc();
    value.songCount = songs;
    value.favoriteCount = favorites;
    return value;
}

// Goes through expected() so that both sides are filled in alike. The file paths stay empty; a
// test that wants the probe to run adds them itself.
LiveLibraryCounts live(qint64 songs, qint64 favorites = 0)
{
    LiveLibraryCounts value;
    value.counts = expected(songs, favorites);
    return value;
}

} // namespace

TEST(LibraryValidationTest, ComparesByTheLossRules)
{
    struct Case {
        qint64 expected;
        qint64 actual;
        bool discrepancy;
    };
    // The cases fit two rules. From five up, losing a tenth is reported: 100 to 90 is, 100 to 91
    // is not, and 5 to 4 is a fifth. Below five, a loss counts once nothing is left: 4 to 1
    // passes, 4 to 0 does not. Growth, as from 5 to 9, is no discrepancy.
    for (const Case& each : {Case{100, 91, false}, Case{100, 90, true}, Case{100, 70, true}, Case{4, 1, false}, Case{4, 0, true},
                             Case{0, 0, false}, Case{5, 9, false}, Case{5, 4, true}})
        EXPECT_EQ(LibraryValidationManager::compare(QStringLiteral("Song Count"), each.expected, each.actual).has_value(), each.discrepancy)
            << each.expected << " -> " << each.actual;
}

TEST(LibraryValidationTest, ClassifiesTheLargestLoss)
{
    QTemporaryDir folder;
    LibraryValidationManager manager(folder.filePath(QStringLiteral("expectations")));
    EXPECT_EQ(manager.validate(live(100), std::nullopt).outcome, Outcome::noExpectations);
    manager.setExpectations(expected(100, 100));
    EXPECT_EQ(manager.validate(live(100, 100), std::nullopt).outcome, Outcome::valid);
    EXPECT_EQ(manager.validate(live(90, 100), std::nullopt).outcome, Outcome::suspicious);
    // Songs fall by 12 in 100 and favorites by 30 in 100. Both losses are listed, songs first, but
    // they share one outcome, where the 10 in 100 above was merely suspicious.
    const auto critical = manager.validate(live(88, 70), std::nullopt);
    EXPECT_EQ(critical.outcome, Outcome::critical);
    ASSERT_EQ(critical.discrepancies.size(), 2);
    EXPECT_EQ(ValidationDiscrepancy::fromVariant(critical.discrepancies[0])->metric, QStringLiteral("Song Count"));
    EXPECT_EQ(ValidationDiscrepancy::fromVariant(critical.discrepancies[1])->actual, 70);
}

TEST(LibraryValidationTest, ProbesTheFirstTwoHundredFiles)
{
    QTemporaryDir folder;
    LibraryValidationManager manager(folder.filePath(QStringLiteral("expectations")));
    manager.setExpectations(expected(500));
    const QString music = folder.filePath(QStringLiteral("Music"));
    QDir().mkpath(music);
    MaintenanceTesting::writeAudio(music + QStringLiteral("/present.mp3"), QStringLiteral("x"));

    // The song count equals the expectation, so a critical outcome below comes from the file probe
    // and not from comparing counts.
    LiveLibraryCounts counts = live(500);
    for (int index = 0; index < 500; ++index)
        counts.fileBasedSongPaths.push_back(music + QStringLiteral("/missing-%1.mp3").arg(index));
    // Index 200 is the 201st path, one past those probed, so this file goes unseen although it is
    // on disk, and the outcome is still critical.
    counts.fileBasedSongPaths[200] = music + QStringLiteral("/present.mp3");
    const auto unreachable = manager.validate(counts, music);
    ASSERT_EQ(unreachable.outcome, Outcome::critical);
    const auto discrepancy = ValidationDiscrepancy::fromVariant(unreachable.discrepancies.front());
    EXPECT_EQ(discrepancy->metric, QStringLiteral("Reachable Songs"));
    EXPECT_EQ(discrepancy->expected, 500);

    counts.fileBasedSongPaths[0] = music + QStringLiteral("/present.mp3");
    EXPECT_EQ(manager.validate(counts, music).outcome, Outcome::valid);

    // Nineteen missing files are too few to judge by and pass; with twenty the outcome is
    // critical. The same path repeated counts each time.
    LiveLibraryCounts few = live(500);
    few.fileBasedSongPaths.assign(19, music + QStringLiteral("/gone.mp3"));
    EXPECT_EQ(manager.validate(few, music).outcome, Outcome::valid);
    few.fileBasedSongPaths.assign(20, music + QStringLiteral("/gone.mp3"));
    EXPECT_EQ(manager.validate(few, music).outcome, Outcome::critical);
    // An empty or hidden-only folder is no evidence.
    const QString hiddenOnly = folder.filePath(QStringLiteral("Hidden"));
    QDir().mkpath(hiddenOnly + QStringLiteral("/.cache"));
    EXPECT_EQ(manager.validate(few, hiddenOnly).outcome, Outcome::valid);
    // One visible entry among hidden ones is.
    for (const char* name : {"/.a", "/.b", "/Albums", "/.c"})
        QDir().mkpath(hiddenOnly + QString::fromLatin1(name));
    EXPECT_EQ(manager.validate(few, hiddenOnly).outcome, Outcome::critical);
}

TEST(LibraryValidationTest, LoadsOnlyCompleteSnapshotsOfKnownVersions)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("expectations"));
    const auto write = [&](const QByteArray& bytes) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    };
    write(expected(10).toJson());
    EXPECT_TRUE(LibraryValidationManager(path).currentExpectations().has_value());
    LibraryExpectations future = expected(10);
    future.version = 2;
    write(future.toJson());
    EXPECT_FALSE(LibraryValidationManager(path).currentExpectations().has_value());
    // Renaming one key leaves well-formed JSON that lacks a count. The whole snapshot is refused,
    // not loaded with a default in the gap.
    write(QByteArray(expected(10).toJson()).replace("\"hiddenCount\"", "\"other\""));
    EXPECT_FALSE(LibraryValidationManager(path).currentExpectations().has_value());
}

// Gives these tests a suite name of their own. The fixture's SetUp makes no library, so a test
// calls makeLibrary before it touches library or database().
class LibraryValidationLibraryTest : public MaintenanceTesting::DiskLibraryFixture {};

TEST_F(LibraryValidationLibraryTest, ASaveRecordsTheLiveCountsInTheFileAndTheDatabase)
{
    makeLibrary({MaintenanceTesting::songAt("a.mp3", "A"), MaintenanceTesting::songAt("b.mp3", "B")});
    const QString path = home.dataFolder() + QStringLiteral("/expectations");
    LibraryValidationManager manager(path);
    manager.updateExpectations(*library);
    manager.flush();
    settle();
    ASSERT_TRUE(manager.currentExpectations().has_value());
    EXPECT_EQ(manager.currentExpectations()->songCount, 2);
    // A second manager on the same path took no part in the save, so its count has to come from
    // the file.
    EXPECT_EQ(LibraryValidationManager(path).currentExpectations()->songCount, 2);
    EXPECT_TRUE(database().maintenance().metaValueForKey(QStringLiteral("validation_expectations_v1")).has_value());
}

// The probe reads the library's own rows: every file-based song counts, and the first ones are looked for.
TEST_F(LibraryValidationLibraryTest, TheProbeCountsTheLibrarysFilesAndLooksForTheFirstOnes)
{
    SongList songs;
    for (int index = 0; index < 30; ++index)
        songs.push_back(MaintenanceTesting::songAt(QStringLiteral("gone-%1.mp3").arg(index), QStringLiteral("Gone")));
    makeLibrary(songs);
    const QString music = MaintenanceTesting::musicFolder();
    // A visible entry makes the folder count as evidence. Were it empty, the thirty missing songs
    // would be passed over.
    MaintenanceTesting::writeAudio(music + QStringLiteral("/other.mp3"), QStringLiteral("x"));
    LibraryValidationManager manager(home.dataFolder() + QStringLiteral("/expectations"));
    manager.setExpectations(expected(30));

    const auto unreachable = manager.validate(*library);
    ASSERT_EQ(unreachable.outcome, Outcome::critical);
    const auto discrepancy = ValidationDiscrepancy::fromVariant(unreachable.discrepancies.front());
    EXPECT_EQ(discrepancy->metric, QStringLiteral("Reachable Songs"));
    EXPECT_EQ(discrepancy->expected, 30);

    MaintenanceTesting::writeAudio(music + QStringLiteral("/gone-0.mp3"), QStringLiteral("Gone"));
    EXPECT_EQ(manager.validate(*library).outcome, Outcome::valid);
}

namespace {

// The file-based songs counted one row at a time, each resolved as the library resolves it.
qint64 localRowsResolvedOneByOne(LibraryDatabase& database)
{
    return database.read("test count", [](SQLite::Database& db) {
        SQLite::Statement rows(db, "SELECT filename, asset_url FROM songs WHERE is_system_library_item = 0");
        qint64 count = 0;
        while (rows.executeStep()) {
            const SQLite::Column filename = rows.getColumn(0);
            const auto url = SongRecord::resolvedAssetURL(
                filename.isNull() ? std::nullopt : std::optional<QString>(QString::fromUtf8(filename.getText())),
                QString::fromUtf8(rows.getColumn(1).getText()));
            count += url && url->isLocalFile() ? 1 : 0;
        }
        return count;
    });
}

} // namespace

// Past the probed songs the count is the database's: it agrees with every row resolved, whatever names
// the rows hold, with the music folder and without it.
TEST_F(LibraryValidationLibraryTest, TheFileCountAgreesWithEveryRowResolved)
{
    SongList songs;
    for (int index = 0; index < 260; ++index)
        songs.push_back(MaintenanceTesting::songAt(QStringLiteral("Artist %1/Sóng %2.mp3").arg(index % 7).arg(index),
                                                   QStringLiteral("Song")));
    makeLibrary(songs);
    struct Row {
        std::optional<const char*> filename;
        const char* assetURL;
        bool systemItem;
    };
    // Names that a count in the database could treat unlike the resolver: hidden files, dot
    // segments, ways out of the folder, absolute paths, null and empty. Where a web address stands
    // beside such a name, the row counts as a file only if the name itself resolves to one.
    const std::vector<Row> rows = {
        {".hidden.mp3", "file:///stored/.hidden.mp3", false},
        {"a/./b.mp3", "https://example.com/a-.-b.mp3", false},
        {"a/.b/c.mp3", "https://example.com/a-.b-c.mp3", false},
        {"../escape.mp3", "https://example.com/..-escape.mp3", false},
        {"a/../../escape.mp3", "https://example.com/a-..-..-escape.mp3", false},
        {"/absolute.mp3", "file:///absolute.mp3", false},
        {".", "https://example.com/.", false},
        {std::nullopt, "file:///elsewhere/kept.mp3", false},
        {"", "/plain/path.mp3", false},
        {std::nullopt, "https://example.com/stream.mp3", false},
        {"https://example.com/x.mp3", "https://example.com/x.mp3", false},
        {std::nullopt, "", false},
        {"Artist 1/system.mp3", "file:///x.mp3", true},
    };
    onDatabaseQueue([&] {
        database().write("test rows", [&](SQLite::Database& db) {
            // The subquery picks a song by its place in rowid order. The thirteen rows go to
            // offsets 3, then 204, 208 and so on up to 248, all below 260, so one song changes per
            // update.
            SQLite::Statement update(db, "UPDATE songs SET filename = ?, asset_url = ?, is_system_library_item = ? "
                                         "WHERE rowid = (SELECT rowid FROM songs ORDER BY rowid LIMIT 1 OFFSET ?)");
            for (std::size_t index = 0; index < rows.size(); ++index) {
                // A statement that has been stepped must be reset before it takes new values.
                // Reset keeps the old bindings, which is why a missing filename is bound as null
                // below; left out, the row would get the filename of the row before.
                update.reset();
                if (rows[index].filename)
                    update.bind(1, *rows[index].filename);
                else
                    update.bind(1);
                update.bind(2, rows[index].assetURL);
                update.bind(3, rows[index].systemItem ? 1 : 0);
                // One among the probed songs, the others past them.
                update.bind(4, int(index == 0 ? 3 : 200 + 4 * index));
                EXPECT_EQ(update.exec(), 1) << index;
            }
        });
    });
    const qint64 expected = localRowsResolvedOneByOne(database());
    // At least six songs must have dropped out of the count, or the agreement below would say
    // little about the odd rows.
    EXPECT_LT(expected, 260 - 5);
    EXPECT_EQ(LibraryValidationManager::liveCounts(*library, true).fileBasedSongCount, expected);

    // Without a music folder the filenames have nothing to resolve against, so the reference is
    // counted anew instead of reusing the first.
    KernelStorage::setMusicFolderProvider([] { return std::optional<QUrl>(); });
    const qint64 withoutFolder = localRowsResolvedOneByOne(database());
    EXPECT_EQ(LibraryValidationManager::liveCounts(*library, true).fileBasedSongCount, withoutFolder);
    // Takes the test's provider away again. The EXPECT above does not return on a mismatch, so
    // this line is reached then too.
    KernelStorage::setMusicFolderProvider({});
}
