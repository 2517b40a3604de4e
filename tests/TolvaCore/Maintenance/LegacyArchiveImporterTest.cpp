// An older library archive is folded in once and set aside; a hostile or oversized one is refused, losing nothing.
#include "MaintenanceTestSupport.h"

#include "Support/KeyedArchiveBuilder.h"

#include "TolvaCore/Playlists/ArchiveClassMappings.h"
#include "Support/HeardNotices.h"
#include "TolvaCore/Library/Entities/DatabaseSong.h"
#include "TolvaCore/Maintenance/LegacyArchiveImporter.h"
#include "TolvaCore/Maintenance/LegacyKeyedArchive.h"

#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QJsonArray>
#include <QJsonObject>

#include <plist/plist.h>

using namespace Tolva;
using namespace MaintenanceTesting;
using TestSupport::ArchiveBuilder;

namespace {

// Builds a song through the real ArchivableSong and its toJson, so the archived fields follow the
// production format; only the class name is added by hand.
QJsonObject archivedSong(const QString& relative, const QString& title, int track, bool favorite, qint64 plays)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(musicFolder() + QLatin1Char('/') + relative);
    parameters.title = title;
    parameters.artistName = QStringLiteral("Artist");
    parameters.albumArtistName = QStringLiteral("Artist");
    parameters.albumTitle = QStringLiteral("Album");
    parameters.albumTrackNumber = track;
    // Lyrics go only to songs that have been played, so one call yields either a song with user
    // data or a bare one.
    parameters.lyrics = plays > 0 ? std::optional<QString>(QStringLiteral("la la")) : std::nullopt;
    const auto song = ArchivableSong::make(parameters, relative, false);
    // This comes before the setters below, so the favorite flag and play count are filled in with
    // modification marking already off.
    song->setCanMarkAsModified(false);
    song->setFavorite(favorite);
    song->setPlayCount(plays);
    QJsonObject json = song->toJson();
    json.insert(QStringLiteral("$class"), QStringLiteral("Tolva.ArchivableSong"));
    return json;
}

// Stores two songs, a playlist and a queue. With sortedGroups, allSongs is left empty and each
// song sits in a group of its own under sortedSongs, which forces the decoder onto its second
// source.
QByteArray libraryArchive(bool sortedGroups = false)
{
    ArchiveBuilder builder;
    const QJsonArray songs{archivedSong("a.mp3", "Café", 2, true, 3), archivedSong("b.mp3", "Plain", 0, false, 0)};
    // The first reference differs from the stored song in case, accent and surrounding spaces, yet
    // must still find "Café" by "Artist". The second names no stored song, so the imported
    // playlist ends up with one entry.
    const QJsonObject playlist{{QStringLiteral("$class"), QStringLiteral("Tolva.UserPlaylist")},
                               {QStringLiteral("name"), QStringLiteral("Mix")},
                               {QStringLiteral("songRefs"),
                                QJsonArray{QJsonObject{{QStringLiteral("songTitle"), QStringLiteral("  CAFE ")},
                                                       {QStringLiteral("albumArtistName"), QStringLiteral("artist")},
                                                       {QStringLiteral("albumTitle"), QStringLiteral("Album")},
                                                       {QStringLiteral("trackNumber"), 2}},
                                           QJsonObject{{QStringLiteral("songTitle"), QStringLiteral("Nowhere")}}}}};
    plist_t root = plist_new_dict();
    if (sortedGroups) {
        plist_dict_set_item(root, "allSongs", builder.value(QJsonArray{}));
        plist_dict_set_item(root, "sortedSongs", builder.value(QJsonArray{QJsonArray{songs[0]}, QJsonArray{songs[1]}}));
    } else {
        plist_dict_set_item(root, "allSongs", builder.value(songs));
    }
    plist_dict_set_item(root, "userPlaylists", builder.value(QJsonArray{playlist}));
    // Empty objects are enough here, since the queue is checked only by its number of references,
    // which is 2.
    plist_dict_set_item(root, "queue", builder.value(QJsonObject{{QStringLiteral("$class"), QStringLiteral("Tolva.Queue")},
                                                                 {QStringLiteral("originalRefs"), QJsonArray{QJsonObject{}, QJsonObject{}}}}));
    plist_dict_set_item(root, "lastFileScan", builder.date(700000000.0));
    plist_dict_set_item(root, "$class", builder.classRef(QStringLiteral("Tolva.Library")));
    // The root goes in last, because the values it refers to must already have their places in the
    // builder; its own index then becomes the archive's top reference.
    return builder.finish(plist_new_uid(builder.add(root)));
}

} // namespace

// Gives each test a temporary home, virtual time and the full set of importer paths. Nothing
// exists at those paths until a test writes it; only the data folder is created beforehand.
class LegacyArchiveImporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The class mappings are shared by the whole process, so they are cleared before
        // registering and again in TearDown, which keeps one test's registrations from reaching
        // the next.
        ArchiveClassMappings::resetForTesting();
        TolvaCore::registerArchiveClassMappings();
        const QString data = home.dataFolder();
        // writeArchive opens its file without creating folders, so the data folder has to exist
        // first.
        QDir().mkpath(data);
        // The paths are given by position, so their order must follow the declaration of Paths:
        // archive, database, user metadata, playlist metadata, backup folder, lyrics folder.
        paths = {data + QStringLiteral("/Tolva Library"), data + QStringLiteral("/Tolva Library.sqlite"),
                 data + QStringLiteral("/Tolva User Metadata"), data + QStringLiteral("/Tolva Playlist Metadata"),
                 data + QStringLiteral("/Library Backups/legacy"), data + QStringLiteral("/Lyrics")};
    }
    void TearDown() override { ArchiveClassMappings::resetForTesting(); }

    // The file closes when this returns, so the bytes are on disk before bootstrap looks for them.
    // A failed ASSERT here leaves only this helper, not the test that called it.
    void writeArchive(const QByteArray& bytes)
    {
        QFile file(paths.archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    TestSupport::TemporaryHome home;
    TestSupport::VirtualTime time;
    LegacyArchiveImporter::Paths paths;
};

TEST_F(LegacyArchiveImporterTest, FoldsTheArchiveInOnceAndMovesItAside)
{
    writeArchive(libraryArchive());
    // The old metadata file and lyrics folder are planted only to show that a successful import
    // clears them away.
    MaintenanceTesting::writeAudio(paths.userMetadata, "old");
    QDir().mkpath(paths.lyricsFolder);
    // True means that this call folded an archive in; the refusals and the already imported case
    // below return false.
    ASSERT_TRUE(LegacyArchiveImporter::bootstrap(paths));

    LibraryDatabase database(LibraryDatabase::Location::onDisk(paths.database));
    EXPECT_EQ(database.utility().songCount(), 2);
    const auto user = database.userMetadata().userMetadataRecord(QStringLiteral("a.mp3"));
    ASSERT_TRUE(user.has_value());
    EXPECT_TRUE(user->isFavorite);
    EXPECT_EQ(user->playCount, 3);
    // b.mp3 is neither a favorite nor played, so it comes in as a song but gets no user metadata
    // record.
    EXPECT_FALSE(database.userMetadata().userMetadataRecord(QStringLiteral("b.mp3")).has_value());
    const auto playlists = database.playlists().fetchPlaylists();
    ASSERT_EQ(playlists.size(), 1u);
    EXPECT_EQ(playlists.front().record.name, QStringLiteral("Mix"));
    // Of the playlist's two references only "  CAFE " resolves, and it is stored as the song's
    // relative path; the unmatched one is dropped without failing the import.
    EXPECT_EQ(playlists.front().songIDs, std::vector<QString>{QStringLiteral("a.mp3")});
    EXPECT_TRUE(database.maintenance().metaValueForKey(QStringLiteral("archive_imported_v1")).has_value());
    EXPECT_TRUE(database.maintenance().metaValueForKey(QStringLiteral("last_file_scan")).has_value());

    EXPECT_FALSE(QFileInfo::exists(paths.archive));
    // The archive is moved rather than deleted: it has left its old place, and the backup folder
    // holds exactly one file.
    EXPECT_EQ(QDir(paths.legacyBackupFolder).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(paths.userMetadata));
    EXPECT_FALSE(QFileInfo::exists(paths.lyricsFolder));
}

TEST_F(LegacyArchiveImporterTest, SortedGroupsAreReadWhenAllSongsIsEmpty)
{
    // Groups are flattened in order, so two groups of one song each give two songs with "Café"
    // first.
    const LegacyLibraryArchive archive = LegacyLibraryArchive::decode(libraryArchive(true));
    ASSERT_EQ(archive.songs.size(), 2u);
    EXPECT_EQ(archive.songs[0]->title(), QStringLiteral("Café"));
    EXPECT_EQ(archive.queueRefCount, 2);
}

TEST_F(LegacyArchiveImporterTest, AStampedDatabaseOnlyMovesTheArchive)
{
    {
        // The inner scope closes this connection before bootstrap works on the same database file.
        LibraryDatabase database(LibraryDatabase::Location::onDisk(paths.database));
        // The value comes first and the key second. Having this key in the database is what marks
        // the import as done.
        database.maintenance().setMetaValue(QStringLiteral("2024-01-01T00:00:00Z"), QStringLiteral("archive_imported_v1"));
    }
    writeArchive(libraryArchive());
    // False although the archive is gone afterwards: it was set aside without being read into the
    // database, as the song count of 0 confirms.
    EXPECT_FALSE(LegacyArchiveImporter::bootstrap(paths));
    EXPECT_FALSE(QFileInfo::exists(paths.archive));
    LibraryDatabase database(LibraryDatabase::Location::onDisk(paths.database));
    EXPECT_EQ(database.utility().songCount(), 0);
}

TEST_F(LegacyArchiveImporterTest, AMalformedArchiveIsSetAsideAndLeavesTheDatabaseAsItWas)
{
    {
        LibraryDatabase database(LibraryDatabase::Location::onDisk(paths.database));
        // A song saved beforehand shows whether a refused import touches existing rows.
        database.writes().saveSongs({songAt("kept.mp3", "Kept")}, false);
    }
    QByteArray truncated = libraryArchive();
    truncated.truncate(truncated.size() / 2);
    writeArchive(truncated);
    EXPECT_FALSE(LegacyArchiveImporter::bootstrap(paths));
    // Refused once: kept beside, never read again.
    EXPECT_FALSE(QFileInfo::exists(paths.archive));
    QFile refused(paths.archive + QStringLiteral(".refused"));
    ASSERT_TRUE(refused.open(QIODevice::ReadOnly));
    // The refused file must match byte for byte what was written, so nothing is lost by setting it
    // aside.
    EXPECT_EQ(refused.readAll(), truncated);
    LibraryDatabase database(LibraryDatabase::Location::onDisk(paths.database));
    EXPECT_EQ(database.utility().songCount(), 1);
    // No stamp is left after a refusal, so the database does not claim an import that never
    // happened.
    EXPECT_FALSE(database.maintenance().metaValueForKey(QStringLiteral("archive_imported_v1")).has_value());
    // The fold-in's working file beside the database must not be left behind after a failure.
    EXPECT_FALSE(QFileInfo::exists(paths.database + QStringLiteral(".legacy-import")));
}

TEST(LegacyKeyedArchiveTest, RefusesCyclesForeignClassesAndDepth)
{
    // Refuses each class it is asked about. The NSArray cases below still get as far as their own
    // errors, so the decoder handles that class without consulting this callback.
    const auto allowNone = [](const QString&) { return false; };
    // Turns a decode into its error code. A decode that succeeds falls through to badReference,
    // which no case expects, so it shows up as a failed comparison.
    const auto code = [&](const QByteArray& bytes, int maxDepth = 16) {
        try {
            LegacyKeyedArchive::decodeRoot(bytes, allowNone, {.maxBytes = 1 << 20, .maxDepth = maxDepth, .maxNodes = 1000});
        } catch (const LegacyKeyedArchive::Error& error) {
            return error.code();
        }
        return LegacyKeyedArchive::ErrorCode::badReference; // not reached by the cases below
    };
    {
        // An array that holds itself.
        ArchiveBuilder builder;
        plist_t array = plist_new_dict();
        plist_t items = plist_new_array();
        // The references are numbered by hand: index 0 is taken by the format's null entry, so the
        // array becomes object 1 and its class object 2. The two add calls must keep that order
        // for the array to point at itself.
        plist_array_append_item(items, plist_new_uid(1));
        plist_dict_set_item(array, "NS.objects", items);
        plist_dict_set_item(array, "$class", plist_new_uid(2));
        builder.add(array);
        plist_t description = plist_new_dict();
        plist_dict_set_item(description, "$classname", plist_new_string("NSArray"));
        builder.add(description);
        EXPECT_EQ(code(builder.finish(plist_new_uid(1))), LegacyKeyedArchive::ErrorCode::cycle);
    }
    {
        ArchiveBuilder builder;
        plist_t root = builder.value(QJsonObject{{QStringLiteral("$class"), QStringLiteral("NSFileWrapperEvil")}});
        EXPECT_EQ(code(builder.finish(root)), LegacyKeyedArchive::ErrorCode::classNotAllowed);
    }
    {
        ArchiveBuilder builder;
        QJsonValue nested = QJsonArray{};
        // Forty nested arrays pass the default maxDepth of 16 well before the innermost one is
        // reached.
        for (int level = 0; level < 40; ++level)
            nested = QJsonArray{nested};
        EXPECT_EQ(code(builder.finish(builder.value(nested))), LegacyKeyedArchive::ErrorCode::tooDeep);
    }
    {
        // Shared references that multiply: each level refers to the one below twice.
        ArchiveBuilder builder;
        plist_t below = builder.value(QStringLiteral("leaf"));
        // Fourteen doublings reach the leaf 2^14 = 16,384 times, far past maxNodes of 1,000,
        // though few objects are stored. No array contains itself, so this is not a cycle.
        for (int level = 0; level < 14; ++level) {
            plist_t array = plist_new_dict();
            plist_t items = plist_new_array();
            // A plist node can have only one parent, so the first slot takes a copy and the second
            // takes the node itself.
            plist_array_append_item(items, plist_copy(below));
            plist_array_append_item(items, below);
            plist_dict_set_item(array, "NS.objects", items);
            plist_dict_set_item(array, "$class", builder.classRef(QStringLiteral("NSArray")));
            below = plist_new_uid(builder.add(array));
        }
        // The depth limit is raised to 1,000 so that it cannot trip before the object count does.
        EXPECT_EQ(code(builder.finish(below), 1000), LegacyKeyedArchive::ErrorCode::tooManyObjects);
    }
    EXPECT_EQ(code(QByteArray("bplist00 but not really")), LegacyKeyedArchive::ErrorCode::notAnArchive);
    // Two megabytes against a limit of one. The bytes are no archive either, so tooLarge rather
    // than notAnArchive shows that size is checked before parsing.
    EXPECT_EQ(code(QByteArray(2 << 20, 'x')), LegacyKeyedArchive::ErrorCode::tooLarge);
}

namespace {

// A few kilobytes whose shared references multiply: three levels of 200 arrays, all ending at one
// 4,096-character string, which decodes to 8 million copies of it.
QByteArray multiplyingArchive()
{
    ArchiveBuilder builder;
    plist_t below = builder.value(QString(4096, QLatin1Char('x')));
    // Each level multiplies the paths to the string by 200: 200, then 40,000, then 8,000,000.
    for (int level = 0; level < 3; ++level) {
        plist_t array = plist_new_dict();
        plist_t items = plist_new_array();
        for (int copy = 0; copy < 200; ++copy)
            plist_array_append_item(items, plist_copy(below));
        // All 200 slots hold copies, so the original still belongs to this function and must be
        // freed before the name is reused.
        plist_free(below);
        plist_dict_set_item(array, "NS.objects", items);
        plist_dict_set_item(array, "$class", builder.classRef(QStringLiteral("NSArray")));
        below = plist_new_uid(builder.add(array));
    }
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "allSongs", below);
    plist_dict_set_item(root, "$class", builder.classRef(QStringLiteral("Tolva.Library")));
    return builder.finish(plist_new_uid(builder.add(root)));
}

} // namespace

TEST(LegacyKeyedArchiveTest, BoundsTheBytesAndTheTimeThatSharedValuesDecodeTo)
{
    const QByteArray bytes = multiplyingArchive();
    // Keeps the input small, so a tooLarge result must come from what it decodes to and not from
    // the file's own size.
    ASSERT_LT(bytes.size(), 16 * 1024);
    const auto allowAll = [](const QString&) { return true; };
    const struct {
        const char* name;
        LegacyKeyedArchive::Limits limits;
        LegacyKeyedArchive::ErrorCode code;
    } cases[] = {
        // The default byte budget, with time enough for a slow build on a loaded machine to reach it.
        {"the default byte budget", {.maxDuration = std::chrono::hours(1)}, LegacyKeyedArchive::ErrorCode::tooLarge},
        {"a small byte budget", {.maxDecodedBytes = 1 << 20}, LegacyKeyedArchive::ErrorCode::tooLarge},
        {"no time", {.maxDecodedBytes = 1LL << 40, .maxDuration = std::chrono::milliseconds(0)},
         LegacyKeyedArchive::ErrorCode::tooSlow},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        try {
            LegacyKeyedArchive::decodeRoot(bytes, allowAll, each.limits);
            // Without this, a decode that finishes would pass unnoticed, since the code is
            // compared only in the catch.
            ADD_FAILURE() << "decoded";
        } catch (const LegacyKeyedArchive::Error& error) {
            EXPECT_EQ(error.code(), each.code);
        }
    }
}

TEST_F(LegacyArchiveImporterTest, AnArchiveThatDecodesPastItsLimitsIsSetAsideOnceAndNotReadAgain)
{
    {
        LibraryDatabase database(LibraryDatabase::Location::onDisk(paths.database));
        database.writes().saveSongs({songAt("kept.mp3", "Kept")}, false);
    }
    // The listener must exist before bootstrap runs, and the reference below sees notices that are
    // added later.
    TestSupport::HeardNotices heard;
    const std::vector<Notice>& notices = heard.all();
    const QByteArray bomb = multiplyingArchive();
    writeArchive(bomb);
    EXPECT_FALSE(LegacyArchiveImporter::bootstrap(paths));
    EXPECT_FALSE(QFileInfo::exists(paths.archive));
    EXPECT_TRUE(QFileInfo::exists(paths.archive + QStringLiteral(".refused")));
    // The next launch has nothing to read, and the user was told once.
    EXPECT_FALSE(LegacyArchiveImporter::bootstrap(paths));
    // Notices are delivered only when pending work runs, so this follows both launches, and the
    // single notice counted covers the two together.
    time.runPending();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front().kind, Notice::Kind::importIncomplete);
    // The detail opens with the path of the set-aside file, so the user is told where it went.
    EXPECT_TRUE(notices.front().detail.startsWith(paths.archive + QStringLiteral(".refused")));
    LibraryDatabase database(LibraryDatabase::Location::onDisk(paths.database));
    EXPECT_EQ(database.utility().songCount(), 1);
    EXPECT_FALSE(database.maintenance().metaValueForKey(QStringLiteral("archive_imported_v1")).has_value());
}

// A file of n bytes holds fewer than n objects: one whose references multiply past a bounded multiple
// of its size is refused after that much work, however far under the absolute limits it stays.
TEST(LegacyKeyedArchiveTest, ASmallFileIsHeldToABudgetFittedToItsSize)
{
    // This test has no fixture to register the mappings, so it does so through the importer before
    // decoding library classes.
    LegacyArchiveImporter::registerClassMappings();
    // Returns nothing when the archive decodes, so an accepted archive fails the comparison with
    // the expected code.
    const auto refusal = [](const QByteArray& bytes) -> std::optional<LegacyKeyedArchive::ErrorCode> {
        try {
            LegacyLibraryArchive::decode(bytes);
        } catch (const LegacyKeyedArchive::Error& error) {
            return error.code();
        }
        return std::nullopt;
    };
    // About a million values from under a kilobyte.
    const QByteArray values = TestSupport::multiplyingLibraryArchive(18, 2);
    ASSERT_LT(values.size(), 1024);
    EXPECT_EQ(refusal(values), LegacyKeyedArchive::ErrorCode::tooManyObjects);
    // Eight megabytes of text from a kilobyte and a half: 4,096 copies of a 1,000-character name.
    TestSupport::ArchiveBuilder builder;
    plist_t below = builder.value(QString(1000, QLatin1Char('n')));
    // Twelve doublings give 2^12 = 4,096 copies of 1,000 characters, and at two bytes per
    // character that is about 8.2 million bytes.
    for (int level = 0; level < 12; ++level) {
        plist_t array = plist_new_dict();
        plist_t items = plist_new_array();
        plist_array_append_item(items, plist_copy(below));
        plist_array_append_item(items, below);
        plist_dict_set_item(array, "NS.objects", items);
        plist_dict_set_item(array, "$class", builder.classRef(QStringLiteral("NSArray")));
        below = plist_new_uid(builder.add(array));
    }
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "allSongs", below);
    plist_dict_set_item(root, "$class", builder.classRef(QStringLiteral("Tolva.Library")));
    const QByteArray text = builder.finish(plist_new_uid(builder.add(root)));
    ASSERT_LT(text.size(), 2048);
    EXPECT_EQ(refusal(text), LegacyKeyedArchive::ErrorCode::tooLarge);
    // Within the absolute limits both decode.
    const auto allowAll = [](const QString&) { return true; };
    // decodeRoot with its default limits accepts both files, so the refusals above come from the
    // tighter budget that LegacyLibraryArchive::decode fits to the file size.
    EXPECT_NO_THROW(LegacyKeyedArchive::decodeRoot(values, allowAll));
    EXPECT_NO_THROW(LegacyKeyedArchive::decodeRoot(text, allowAll));
}

// The budget leaves room for what a sound archive holds: thousands of songs sharing their names, each
// listed twice (all songs and the sorted groups), and playlists.
TEST_F(LegacyArchiveImporterTest, ASoundArchiveDecodesWithinItsSizesBudget)
{
    TestSupport::ArchiveBuilder builder;
    // Set before any value is built. Storing repeated strings once shrinks the file, and with it
    // the budget, while the decoded size stays the same, which makes this a demanding case for a
    // sound archive.
    builder.shareStrings = true;
    QJsonArray songs;
    QJsonArray refs;
    constexpr int songCount = 1500;
    for (int index = 0; index < songCount; ++index) {
        // Varies the songs: tracks run from 1 to 20, every third song is a favorite, and plays run
        // from 0 to 6, so one in seven has no lyrics.
        QJsonObject song = archivedSong(QStringLiteral("Artist/Album/%1.mp3").arg(index), QStringLiteral("Song %1").arg(index),
                                        index % 20 + 1, index % 3 == 0, index % 7);
        song.insert(QStringLiteral("composer"), QStringLiteral("A composer whose name is rather long, as some are"));
        song.insert(QStringLiteral("genre"), QStringLiteral("Progressive Electronic Ambient"));
        songs.append(song);
        refs.append(QJsonObject{{QStringLiteral("songTitle"), QStringLiteral("Song %1").arg(index)},
                                {QStringLiteral("albumArtistName"), QStringLiteral("Artist")},
                                {QStringLiteral("albumTitle"), QStringLiteral("Album")}});
    }
    const QJsonObject playlist{{QStringLiteral("$class"), QStringLiteral("Tolva.UserPlaylist")},
                               {QStringLiteral("name"), QStringLiteral("Everything")},
                               {QStringLiteral("songRefs"), refs}};
    plist_t root = plist_new_dict();
    plist_t all = builder.value(songs);
    // Both keys refer to the same stored array, so the 1,500 songs are written once but reached by
    // two routes. The copy goes here and the original into the group below.
    plist_dict_set_item(root, "allSongs", plist_copy(all));
    plist_t groups = plist_new_dict();
    plist_t items = plist_new_array();
    plist_array_append_item(items, all);
    plist_dict_set_item(groups, "NS.objects", items);
    plist_dict_set_item(groups, "$class", builder.classRef(QStringLiteral("NSArray")));
    plist_dict_set_item(root, "sortedSongs", plist_new_uid(builder.add(groups)));
    // Two playlists of 1,500 references each add another 3,000 small objects to the decode.
    plist_dict_set_item(root, "userPlaylists", builder.value(QJsonArray{playlist, playlist}));
    plist_dict_set_item(root, "$class", builder.classRef(QStringLiteral("Tolva.Library")));
    const QByteArray bytes = builder.finish(plist_new_uid(builder.add(root)));
    const LegacyLibraryArchive archive = LegacyLibraryArchive::decode(bytes);
    // 1,500 and not 3,000: the sorted groups are not added on top when allSongs already has songs.
    EXPECT_EQ(archive.songs.size(), std::size_t(songCount));
    ASSERT_EQ(archive.userPlaylists.size(), 2u);
    EXPECT_EQ(archive.userPlaylists.front()->songRefs().size(), std::size_t(songCount));
}

// A small hostile archive found at launch is set aside at once; the library keeps every song, play and like.
TEST_F(LegacyArchiveImporterTest, ASmallHostileArchiveIsSetAsideAndTheLibraryLosesNothing)
{
    {
        LibraryDatabase database(LibraryDatabase::Location::onDisk(paths.database));
        const ArchivableSongPtr song = songAt("kept.mp3", "Kept");
        // Switched off before the favorite flag and play count are set, as in archivedSong.
        song->setCanMarkAsModified(false);
        song->setFavorite(true);
        song->setPlayCount(42);
        database.writes().saveSongs({song}, false);
        // Likes and plays are kept in records of their own, so they are saved separately from the
        // song row. The dereference relies on a favorite with 42 plays producing a record.
        database.userMetadata().saveUserMetadataRecords({*DatabaseSong::userMetadataRecordFrom(*song, false)});
    }
    const QByteArray hostile = TestSupport::multiplyingLibraryArchive(18, 2);
    writeArchive(hostile);
    EXPECT_FALSE(LegacyArchiveImporter::bootstrap(paths));
    EXPECT_FALSE(QFileInfo::exists(paths.archive));
    QFile refused(paths.archive + QStringLiteral(".refused"));
    ASSERT_TRUE(refused.open(QIODevice::ReadOnly));
    EXPECT_EQ(refused.readAll(), hostile);
    LibraryDatabase database(LibraryDatabase::Location::onDisk(paths.database));
    EXPECT_EQ(database.utility().songCount(), 1);
    const auto kept = database.userMetadata().userMetadataRecord(QStringLiteral("kept.mp3"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->isFavorite);
    EXPECT_EQ(kept->playCount, 42);
    EXPECT_FALSE(database.maintenance().metaValueForKey(QStringLiteral("archive_imported_v1")).has_value());
}

// The launch hands the fold-in to the library, which runs it on its database queue before it opens
// the database: the main thread never reads the archive.
TEST_F(LegacyArchiveImporterTest, TheFoldInRunsOnTheDatabaseQueueBeforeTheDatabaseOpens)
{
    writeArchive(libraryArchive());
    // Written on the database queue and read on the test's thread, hence atomic.
    std::atomic<bool> onMainThread{true};
    std::atomic<bool> onDatabaseQueue{false};
    std::unique_ptr<LibraryContext> context;
    auto configuration = LibraryConfiguration{.location = LibraryDatabase::Location::onDisk(paths.database),
                                              .testingMode = false,
                                              .requestingUpdate = false, .beforeOpening = {}};
    int runs = 0;
    configuration.beforeOpening = [&] {
        ++runs;
        onMainThread = VeskKitCore::isMainThread();
        onDatabaseQueue = context->databaseQueue().isCurrent();
        // The whole fold-in has to finish inside this hook, because the database opens right after
        // it and must already find the two songs.
        EXPECT_TRUE(LegacyArchiveImporter::bootstrap(paths));
    };
    context = std::make_unique<LibraryContext>(std::move(configuration));
    // Still empty just after construction, which shows that the constructor did not wait for the
    // archive to be read.
    EXPECT_FALSE(context->database()) << "the main thread waited for the opening";
    // Waits its turn on the same queue behind the opening, so the database is there when it is
    // read. The checks on runs and both flags must stay after this call.
    const auto database = context->databaseQueue().sync([&] { return context->database(); });
    ASSERT_TRUE(database);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(onMainThread.load());
    EXPECT_TRUE(onDatabaseQueue.load());
    EXPECT_EQ(database->utility().songCount(), 2);
    EXPECT_FALSE(QFileInfo::exists(paths.archive));
}

// An archive that could not come in this launch stays where it is for the next, and the user is told.
TEST_F(LegacyArchiveImporterTest, AnArchiveThatCannotComeInIsToldAndKeptForTheNextLaunch)
{
    // A folder placed where a file is expected makes opening or writing that path fail, which
    // gives each case its failure without touching permissions.
    const struct {
        const char* name;
        QString folderInPlaceOf; // a folder where a file should be
        bool archiveWritten;
    } cases[] = {
        {"the library cannot be opened", paths.database, true},
        {"the archive cannot be read", paths.archive, false},
        {"the fold-in cannot be written", paths.database + QStringLiteral(".legacy-import"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(c.folderInPlaceOf));
        if (c.archiveWritten)
            writeArchive(libraryArchive());
        // A new listener for each case, so the counts of one below do not include notices from
        // earlier cases.
        TestSupport::HeardNotices heard;
        EXPECT_FALSE(LegacyArchiveImporter::bootstrap(paths));
        time.runPending();
        EXPECT_TRUE(QFileInfo::exists(paths.archive)) << "tried again next launch";
        // Counted over all kinds and then for importIncomplete alone, so one failure must give
        // that notice and no other.
        EXPECT_EQ(heard.all().size(), 1u);
        EXPECT_EQ(heard.of(Notice::Kind::importIncomplete).size(), 1u);
        // The cases share one home, so the folder and any archive must be cleared or they would
        // block the next case. In the second case the archive is already gone by then, and the
        // result of remove is ignored.
        ASSERT_TRUE(QDir(c.folderInPlaceOf).removeRecursively());
        QFile::remove(paths.archive);
    }
}
