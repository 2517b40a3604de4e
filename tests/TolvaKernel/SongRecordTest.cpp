// Song records survive a row whole, fail without required columns, keep file addresses inside the music folder.
#include "Support/SyntheticLibrary.h"
#include "Support/TemporaryHome.h"

#include "TolvaKernel/KernelStorage.h"
#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/StoredSongURL.h"

#include "TolvaModel/Entities/Song.h"

#include <SQLiteCpp/Statement.h>

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Checks how a song row becomes a SongRecord and back, and how a record's file address is worked
// out. SetUp fills a fresh in-memory database with generated records, which fetch() reads again
// through SongRecord::decodeAll. The address tests need no rows: they install a music folder
// provider in KernelStorage and resolve file names against it. That provider is state shared
// beyond one test, so TearDown removes it.
class SongRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The member home is constructed before SetUp runs, so the temporary home is in place when
        // the default folder is forgotten. The "<default>" case below relies on this, as it
        // expects the folder under home.musicFolder().
        KernelStorage::resetDefaultMusicFolderForTesting();
        database = LibraryDatabase::openInMemory();
        records = TestSupport::syntheticSongRecords(150, 11);
        database->write("fill", [&](SQLite::Database& db) { TestSupport::insertSongRecords(db, records); });
    }
    // The providers set by the tests capture local variables by reference. Left installed, they
    // would refer to variables that are gone once the test body has returned.
    void TearDown() override { KernelStorage::setMusicFolderProvider({}); }

    // Takes free SQL so that a test can leave out, add or replace columns before decoding.
    std::vector<SongRecord> fetch(const std::string& sql) const
    {
        return database->read("fetch", [&](SQLite::Database& db) {
            SQLite::Statement query(db, sql);
            return SongRecord::decodeAll(db, query);
        });
    }

    // Gives the code of the library error that reading raises. Other exception types pass through
    // and fail the test.
    LibraryDatabaseErrorCode decodingError(const std::string& sql) const
    {
        try {
            fetch(sql);
        } catch (const LibraryDatabaseError& error) {
            return error.code();
        }
        // Stands for "nothing was thrown". The callers expect decodingFailed, so this value makes
        // their comparison fail.
        return LibraryDatabaseErrorCode::invalidArgument;
    }

    // Declared first and so destroyed last: the temporary home outlives the database and the
    // records.
    TestSupport::TemporaryHome home;
    std::unique_ptr<LibraryDatabase> database;
    std::vector<SongRecord> records;
};

// Every field survives a row, including absent optionals, non-ASCII text and millisecond dates; the
// derived columns selected alongside are ignored.
TEST_F(SongRecordTest, RowsRoundTripByColumnName)
{
    // The two extra columns in front shift the positions of the others, so a decoder that read by
    // position would go wrong. Ordering by rowid gives the order of insertion, which lets the loop
    // compare by index.
    const auto fetched = fetch("SELECT sortable_title, searchable_string, * FROM songs ORDER BY rowid");
    ASSERT_EQ(fetched.size(), records.size());
    for (std::size_t index = 0; index < records.size(); ++index)
        EXPECT_EQ(fetched[index], records[index]) << records[index].id.toStdString();

    SongRecord changed = records[3];
    changed.title = QStringLiteral("The Nëw Title");
    // Clearing optionals checks that the update writes their absence too, and does not leave the
    // old value in the row.
    changed.normalizationGainDb.reset();
    changed.dateReleased.reset();
    changed.albumTrackNumber = 99;
    database->write("update", [&](SQLite::Database& db) {
        SQLite::Statement update(db, SongRecord::updateStatement());
        changed.bindNamed(update);
        // One changed row shows that the identifier was bound as well and that the statement
        // reached this record alone.
        EXPECT_EQ(update.exec(), 1);
    });
    const auto stored = fetch("SELECT * FROM songs WHERE id = '" + changed.id.toStdString() + "'");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], changed);
}

TEST_F(SongRecordTest, MissingOrNullRequiredColumnsFailDecoding)
{
    // Three ways to be unreadable: the identifier is not selected, it is selected but NULL, and a
    // date is text that is no date. In the second, the inner SELECT leaves the real id out so that
    // the NULL is the one column of that name.
    const std::vector<std::string> unreadable = {
        "SELECT asset_url, title, date_added, date_imported FROM songs",
        "SELECT *, NULL AS id FROM (SELECT asset_url, album_track_number, album_track_count, disc_number, "
        "disc_count, playback_duration, date_added, date_imported, is_part_of_compilation, is_system_library_item "
        "FROM songs)",
        "SELECT id, asset_url, album_track_number, album_track_count, disc_number, disc_count, playback_duration, "
        "'yesterday' AS date_added, date_imported, is_part_of_compilation, is_system_library_item FROM songs",
    };
    for (const std::string& sql : unreadable)
        EXPECT_EQ(decodingError(sql), LibraryDatabaseErrorCode::decodingFailed) << sql;

    // The optional columns may be left out of a selection altogether.
    const auto minimal = fetch("SELECT id, asset_url, album_track_number, album_track_count, disc_number, disc_count, "
                               "playback_duration, date_added, date_imported, is_part_of_compilation, "
                               "is_system_library_item FROM songs LIMIT 1");
    ASSERT_EQ(minimal.size(), 1u);
    // The title was not selected at all, and reads as absent rather than as an error. Compare the
    // first query above, where a missing required column fails.
    EXPECT_FALSE(minimal[0].title.has_value());
}

TEST_F(SongRecordTest, CodedFormLeavesAbsentKeysOutAndRoundTrips)
{
    for (const SongRecord& record : records) {
        const QJsonObject coded = record.encoded();
        // An absent value must drop its key, not write a null, so the key's presence has to follow
        // the optional exactly.
        EXPECT_EQ(coded.contains(QStringLiteral("normalization_gain_db")), record.normalizationGainDb.has_value());
        // Goes through JSON text and not just the object, so that numbers, dates and non-ASCII
        // text also survive being written out and parsed.
        const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(coded).toJson()).object();
        EXPECT_EQ(SongRecord::decoded(reread), record);
    }
    QJsonObject missingDate = records[0].encoded();
    missingDate.remove(QStringLiteral("date_added"));
    EXPECT_THROW(SongRecord::decoded(missingDate), LibraryDatabaseError);
    QJsonObject wrongType = records[0].encoded();
    // A text where a number belongs is refused, not converted or replaced by a default.
    wrongType.insert(QStringLiteral("disc_number"), QStringLiteral("one"));
    EXPECT_THROW(SongRecord::decoded(wrongType), LibraryDatabaseError);
}

TEST_F(SongRecordTest, RecordOfAPlainSongUsesItsURLAsIdentifierAndFilename)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/Björk/Homogenic/01 Hunter.flac"));
    parameters.title = QStringLiteral("Hunter");
    // A float in Song and a double in the record. 44100 is exact in both types, so the comparison
    // below can be an equality.
    parameters.sampleRate = 44100.0f;
    parameters.yearReleased = 1997;
    const Song song(parameters);

    const SongRecord record = SongRecord::fromSong(song);

    EXPECT_EQ(record.id, song.identifier());
    EXPECT_EQ(record.filename, song.identifier());
    EXPECT_EQ(record.assetURL, song.identifier());
    EXPECT_EQ(record.sampleRate, 44100.0);
    EXPECT_FALSE(record.normalizationGainDb.has_value());
    EXPECT_EQ(record.yearReleased, 1997);
    // The file name here is a full URL and not a relative path, so it resolves to the song's own
    // address without being placed under a music folder.
    EXPECT_EQ(record.resolvedAssetURL(), song.assetUrl());
}

// One stored pair of file name and asset URL with the address it should give. An expected nullopt
// means the name must be refused.
struct ResolutionCase {
    const char* name;
    std::optional<QString> filename;
    QString assetURL;
    // Whether the provider names a folder. If it gives none, the default music folder is used in
    // its place.
    bool musicFolder;
    // "<music>" stands for the chosen folder's path, "<default>" for the default music folder's.
    std::optional<QString> expected;
};

TEST_F(SongRecordTest, ResolvedAssetURLStaysInsideTheMusicFolder)
{
    const QString music = home.path() + QStringLiteral("/Chosen Library");
    // Captured by reference, so the loop can switch the provider's answer for each case without
    // installing it again.
    bool provideFolder = true;
    KernelStorage::setMusicFolderProvider([&]() -> std::optional<QUrl> {
        return provideFolder ? std::optional<QUrl>(QUrl::fromLocalFile(music)) : std::nullopt;
    });
    // Lies outside the music folder, so it is plain to see which source was used. A refused file
    // name has to give nothing at all, not fall back to this address.
    const QString stored = QStringLiteral("file:///elsewhere/Song%20One.mp3");
    // Dots matter as whole path components: "Song..Live.mp3" is an ordinary name, while
    // "Artist/../../outside.mp3" goes down one level and up two, ending above the folder. The
    // asset URL is used when the file name is absent or empty.
    const std::vector<ResolutionCase> cases = {
        {"relative path with folders", QStringLiteral("Artist/Album/01 Song.mp3"), stored, true,
         QStringLiteral("<music>/Artist/Album/01 Song.mp3")},
        {"name with dots inside", QStringLiteral("Artist/Song..Live.mp3"), stored, true,
         QStringLiteral("<music>/Artist/Song..Live.mp3")},
        {"absolute URL as filename", QStringLiteral("file:///elsewhere/Song%20One.mp3"), stored, true,
         QStringLiteral("file:///elsewhere/Song%20One.mp3")},
        {"no filename", std::nullopt, stored, true, QStringLiteral("file:///elsewhere/Song%20One.mp3")},
        {"empty filename", QString(), stored, true, QStringLiteral("file:///elsewhere/Song%20One.mp3")},
        {"provider without answer", QStringLiteral("Artist/Song.mp3"), stored, false,
         QStringLiteral("<default>/Artist/Song.mp3")},
        {"unparsable asset URL", std::nullopt, QStringLiteral("/plain/path to/song.mp3"), true,
         QStringLiteral("file:///plain/path%20to/song.mp3")},
        {"parent component", QStringLiteral("../outside.mp3"), stored, true, std::nullopt},
        {"parent component inside", QStringLiteral("Artist/../../outside.mp3"), stored, true, std::nullopt},
        {"leading slash", QStringLiteral("/etc/passwd"), stored, true, std::nullopt},
        {"NUL", QStringLiteral("Artist/So") + QChar(u'\0') + QStringLiteral("ng.mp3"), stored, true, std::nullopt},
        {"the folder itself", QStringLiteral("."), stored, true, std::nullopt},
    };
    for (const ResolutionCase& test : cases) {
        provideFolder = test.musicFolder;
        const auto resolved = SongRecord::resolvedAssetURL(test.filename, test.assetURL);
        if (!test.expected) {
            EXPECT_FALSE(resolved.has_value()) << test.name;
            continue;
        }
        QString expected = *test.expected;
        // Paths go through fromLocalFile, which takes care of the space in the folder name.
        // Expectations without a placeholder are already URLs and are parsed as they stand.
        const QUrl expectedURL =
            expected.startsWith(QLatin1Char('<'))
                ? QUrl::fromLocalFile(expected.replace(QStringLiteral("<music>"), music)
                                          .replace(QStringLiteral("<default>"),
                                                   home.musicFolder() + QStringLiteral("/Tolva")))
                : QUrl(expected);
        EXPECT_EQ(resolved, expectedURL) << test.name;
    }

    // Rows keyed by relative paths follow the music folder when it changes.
    const std::optional<QString> relative = QStringLiteral("A/B.mp3");
    const QString moved = home.path() + QStringLiteral("/Moved Library");
    KernelStorage::setMusicFolderProvider([&] { return std::optional<QUrl>(QUrl::fromLocalFile(moved)); });
    // The folder is asked for at the time of resolving, so the same relative name gives an address
    // under the new folder without a change to the row.
    EXPECT_EQ(SongRecord::resolvedAssetURL(relative, stored), QUrl::fromLocalFile(moved + QStringLiteral("/A/B.mp3")));
}

TEST_F(SongRecordTest, RelativeNamesResolveAsListingsDoWhateverTheFolder)
{
    struct Case {
        const char* folder;
        QString filename;
        std::optional<QString> expected; // a local path
    };
    const QString nul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b.mp3");
    // The root folder already ends in a slash, so adding another would give "//a.mp3" and upset a
    // comparison by prefix. "../music2/b.mp3" leads to "/srv/music2/b.mp3", which starts with the
    // text "/srv/music" but lies outside it. "A/.." ends at the folder itself, which is no song.
    const std::vector<Case> cases = {
        {"/", QStringLiteral("Artist/Song.mp3"), QStringLiteral("/Artist/Song.mp3")},
        {"/", QStringLiteral("a.mp3"), QStringLiteral("/a.mp3")},
        {"/", QStringLiteral("./a.mp3"), QStringLiteral("/a.mp3")},
        {"/", QStringLiteral("Song..Live.mp3"), QStringLiteral("/Song..Live.mp3")},
        {"/", QStringLiteral("."), std::nullopt},
        {"/", QStringLiteral("../a.mp3"), std::nullopt},
        {"/", QStringLiteral("a/../../b.mp3"), std::nullopt},
        {"/", QStringLiteral("/etc/passwd"), std::nullopt},
        {"/", nul, std::nullopt},
        {"/srv/music", QStringLiteral("A/b.mp3"), QStringLiteral("/srv/music/A/b.mp3")},
        {"/srv/music/", QStringLiteral("A/b.mp3"), QStringLiteral("/srv/music/A/b.mp3")},
        {"/srv/music", QStringLiteral("A/./b.mp3"), QStringLiteral("/srv/music/A/b.mp3")},
        {"/srv/music", QStringLiteral("../music2/b.mp3"), std::nullopt},
        {"/srv/music", QStringLiteral("A/.."), std::nullopt},
        {"/srv/music", nul, std::nullopt},
    };
    const QString stored = QStringLiteral("file:///elsewhere/song.mp3");
    for (const Case& test : cases) {
        const QString folder = QString::fromUtf8(test.folder);
        // Captures a variable of this loop pass, so it has to be replaced before the next
        // resolution; the next pass does so, and TearDown after the last.
        KernelStorage::setMusicFolderProvider([&] { return std::optional<QUrl>(QUrl::fromLocalFile(folder)); });
        const std::optional<QUrl> expected =
            test.expected ? std::optional<QUrl>(QUrl::fromLocalFile(*test.expected)) : std::nullopt;
        const std::string name = test.folder + std::string(" + ") + test.filename.toStdString();
        EXPECT_EQ(SongRecord::resolvedAssetURL(test.filename, stored), expected) << name;
        // The second way resolves against a folder path handed in by the caller. Both must agree,
        // or the same song would have two addresses depending on who asks.
        EXPECT_EQ(StoredSongURL::resolve(StoredSongURL::musicFolderPath(), false, test.filename, stored), expected)
            << name;
    }
}

} // namespace
