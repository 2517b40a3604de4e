// The library's export is written byte for byte, escaped as peers read it, and one bad value spoils nothing.
#include "PortableLibraryFixture.h"

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Library/Export/LibraryExportError.h"
#include "TolvaCore/Library/Export/LibraryJSONWriter.h"
#include "TolvaCore/Library/Export/LibraryWireEncoder.h"
#include "TolvaCore/Library/Export/PortablePlaylists.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"

#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

using namespace Tolva;

namespace {

// Pins down the JSON text of the library export: key order, escaping, number forms, and which
// values are left out. Shared helpers build one richly filled song and several bare ones, and the
// expected text of the full song is kept in two pieces that the document test joins. Most checks
// hand a content value to the document writer or call the wire encoder directly; the last ones go
// through a real library object. Dates are sent as seconds since the start of 2001, so this
// moment, 1700000000 after 1970, becomes 1700000000 - 978307200 = 721692800.
const QDateTime november2023 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC); // 721692800 after 2001

// Fills the optional fields as well as the plain ones, so that their keys show up in fullSongEntry
// and fullSongUserState. A value changed here must be changed in those two texts too.
SongPtr fullSong()
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/AC DC/Back.mp3"));
    parameters.title = QStringLiteral("Back \"In\" Black");
    parameters.artistName = QStringLiteral("AC/DC");
    parameters.albumArtistName = QStringLiteral("AC/DC");
    parameters.albumTitle = QStringLiteral("Back in Black");
    parameters.genre = QStringLiteral("Rock");
    parameters.albumTrackNumber = 1;
    parameters.albumTrackCount = 10;
    parameters.discNumber = 1;
    parameters.discCount = 1;
    // Lies 7465 days before 2001, so it is sent as -7465 * 86400 = -644976000; dates before the
    // reference are simply negative.
    parameters.dateReleased = QDateTime(QDate(1980, 7, 25), QTime(0, 0), Qt::UTC);
    parameters.yearReleased = 1980;
    parameters.playbackDuration = 255.5;
    parameters.format = QStringLiteral("mp3");
    parameters.fileSize = 10'240'000;
    parameters.bitrate = 320'000;
    parameters.sampleRate = 44100.0f;
    // A float on purpose: widened to double it would be about -6.1999998, while the export must
    // say -6.2.
    parameters.normalizationGainDb = -6.2f;
    auto song = std::make_shared<Song>(parameters);
    song->setDateAdded(november2023);
    song->setPlayCount(7);
    song->setSkipCount(2);
    song->setFavorite(true);
    // The extra 1500 ms prove that fractions of a second survive: the expected value is
    // 721692801.5.
    song->setDateLastPlayed(november2023.addMSecs(1500));
    return song;
}

// The title also names the file, so a song written once contains its title twice, in the title and
// in the asset URL. The tests that search the text for a title rely on this.
SongPtr plainSong(const QString& title, bool hidden = false)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/") + title + QStringLiteral(".mp3"));
    parameters.title = title;
    auto song = std::make_shared<Song>(parameters);
    song->setHidden(hidden);
    song->setDateAdded(november2023);
    return song;
}

// Stops before the closing brace, so that a test can append either the user state or the brace
// itself.
const char* const fullSongEntry =
    R"({"assetURLString":"file:\/\/\/music\/AC%20DC\/Back.mp3","title":"Back \"In\" Black","artistName":"AC\/DC",)"
    R"("albumArtistName":"AC\/DC","albumTitle":"Back in Black","genre":"Rock","albumTrackNumber":1,"albumTrackCount":10,)"
    R"("discNumber":1,"discCount":1,"dateReleased":-644976000,"yearReleased":1980,"partOfCompilation":false,)"
    R"("playbackDuration":255.5,"isSystemLibraryItem":false,"isHidden":false,"format":"mp3","fileSize":10240000,)"
    R"("bitrate":320000,"sampleRate":44100,"normalizationGainDb":-6.2)";
// Starts with a comma because it continues fullSongEntry; it leaves the closing brace to the
// caller as well.
const char* const fullSongUserState =
    R"(,"isFavorite":true,"skipWhenShuffling":false,"playCount":7,"skipCount":2,"dateLastPlayed":721692801.5,)"
    R"("dateAdded":721692800)";

// Goes straight to the encoder, which appends to the buffer it was given, so the result is the
// bare array of one section without the document around it.
QByteArray songSection(const SongList& songs, bool withUserState)
{
    QByteArray buffer;
    LibraryWireEncoder(buffer).appendSongSection(songs, withUserState);
    return buffer;
}

TEST(LibraryJSONWriterTest, AWholeDocumentIsWrittenByteForByte)
{
    const auto album = std::make_shared<Album>(QStringLiteral("Back in Black"), QStringLiteral("AC/DC"), SongList{}, false,
                                               10, 1980);
    // With no title, artist or year, only isCompilation remains to be sent. The 10 and the 0
    // passed to the two albums do not appear in the output at all.
    const auto untitled = std::make_shared<Album>(std::nullopt, std::nullopt, SongList{}, true, 0, std::nullopt);
    const auto artist = std::make_shared<Artist>(QStringLiteral("AC/DC"), AlbumList{album}, SongList{});
    // An artist without a name becomes an empty object, which still holds its place in the
    // section.
    const auto nameless = std::make_shared<Artist>(std::nullopt, AlbumList{}, SongList{});
    const SongPtr song = fullSong();
    const auto playlist = std::make_shared<Playlist>(QStringLiteral("Mix"), SongList{song});
    // Unlike an artist, a playlist without a name still sends the key, with an empty text.
    const auto unnamed = std::make_shared<Playlist>(std::nullopt, SongList{});

    // The empty section comes last for artists and songs but first for albums, so dropping or
    // moving an empty section would change the bytes. The setting is negative to show that it is
    // passed on unchanged.
    const LibraryJSONContent content{
        .generatedAt = november2023,
        .artistSections = {{artist, nameless}, {}},
        .albumSections = {{}, {album, untitled}},
        .songSections = {{song}, {}},
        .playlists = {playlist, unnamed},
        .albumSortingInArtist = -1,
    };
    // The song appears twice: with user state in its section, and closed right after the gain in
    // the playlist, although user state was asked for.
    const QByteArray expected =
        QByteArray(R"({"version":1,"generatedAt":721692800,)")
        + R"("sortedArtists":[[{"name":"AC\/DC"},{}],[]],)"
        + R"("sortedAlbums":[[],[{"title":"Back in Black","artistName":"AC\/DC","isCompilation":false,"releaseYear":1980},)"
        + R"({"isCompilation":true}]],)"
        + R"("sortedSongs":[[)" + fullSongEntry + fullSongUserState + R"(}],[]],)"
        + R"("playlists":[{"name":"Mix","songs":[)" + fullSongEntry + R"(}]},{"name":"","songs":[]}],)"
        + R"("albumSortingInArtist":-1})";

    const QByteArray written = LibraryJSONWriter::writeDocument(content, true);
    // Compared as standard strings so that a mismatch is printed as readable text.
    EXPECT_EQ(written.toStdString(), expected.toStdString());
    // Byte equality alone would not show that the expected text is itself valid JSON; a null
    // document means that parsing failed.
    EXPECT_FALSE(QJsonDocument::fromJson(written).isNull());
}

TEST(LibraryJSONWriterTest, AnEmptyLibraryKeepsItsEmptySections)
{
    // The three lists differ in their number of sections: two empty ones give [[],[]], one gives
    // [[]], and none gives [].
    const LibraryJSONContent content{.generatedAt = november2023,
                                     .artistSections = {{}, {}},
                                     .albumSections = {{}},
                                     .songSections = {},
                                     .playlists = {},
                                     .albumSortingInArtist = 0};
    EXPECT_EQ(LibraryJSONWriter::writeDocument(content, false).toStdString(),
              R"({"version":1,"generatedAt":721692800,"sortedArtists":[[],[]],"sortedAlbums":[[]],"sortedSongs":[],)"
              R"("playlists":[],"albumSortingInArtist":0})");
}

TEST(LibraryJSONWriterTest, AnArchivedSongSendsItsStoredFileNameAndURLText)
{
    // The URL keeps its %20 as text while the stored file name keeps its plain space, so neither
    // is derived from the other on the way out. The missing title is left out, yet the track and
    // disc numbers are written as 0.
    Song::Parameters parameters;
    parameters.assetUrl = QUrl(QStringLiteral("file:///old/place/a%20b.mp3"));
    parameters.playbackDuration = 3;
    const auto song = ArchivableSong::make(parameters, QStringLiteral("Artist/a b.mp3"), true);

    EXPECT_EQ(songSection({song}, false).toStdString(),
              R"([{"filename":"Artist\/a b.mp3","assetURLString":"file:\/\/\/old\/place\/a%20b.mp3",)"
              R"("albumTrackNumber":0,"albumTrackCount":0,"discNumber":0,"discCount":0,"partOfCompilation":false,)"
              R"("playbackDuration":3,"isSystemLibraryItem":true,"isHidden":false}])");
}

TEST(LibraryJSONWriterTest, StringsAreEscapedAsPeersDecodeThem)
{
    struct Case {
        QString text;
        const char* json;
    };
    const Case cases[] = {
        {QStringLiteral("a/b"), R"("a\/b")"},
        {QStringLiteral("say \"hi\""), R"("say \"hi\"")"},
        {QStringLiteral("back\\slash"), R"("back\\slash")"},
        {QStringLiteral("line\nfeed\rtab\t"), R"("line\nfeed\rtab\t")"},
        {QString(QChar(0x08)) + QChar(0x0C) + QChar(0x01) + QChar(0x1F), R"("\b\f\u0001\u001f")"},
        {QStringLiteral("Beyoncé ♪ 東京"), "\"Beyonc\xC3\xA9 \xE2\x99\xAA \xE6\x9D\xB1\xE4\xBA\xAC\""},
        {QString(), R"("")"},
    };
    for (const Case& c : cases) {
        // An artist's name serves as the carrier because its entry holds nothing else. A null
        // QString is still a present name and is written as an empty text; only an absent optional
        // drops the key.
        const auto artist = std::make_shared<Artist>(c.text, AlbumList{}, SongList{});
        QByteArray buffer;
        LibraryWireEncoder(buffer).appendArtistSection({artist});
        EXPECT_EQ(buffer.toStdString(), std::string("[{\"name\":") + c.json + "}]") << c.text.toStdString();
    }
}

TEST(LibraryJSONWriterTest, NumbersAndDatesTakeTheirShortestForm)
{
    struct Case {
        double value;
        const char* text;
    };
    // Whole numbers carry no decimal point, and exponents have a sign and at least two digits:
    // 1e-7 is written 1e-07.
    const Case doubles[] = {{180.0, "180"}, {0.1, "0.1"}, {255.5, "255.5"}, {1e-7, "1e-07"},
                            {123456789.125, "123456789.125"}, {1e21, "1e+21"}};
    for (const Case& c : doubles)
        EXPECT_EQ(LibraryWireEncoder::numberText(c.value), c.text);
    // The float must be formatted with float precision; going through double first would bring out
    // digits beyond -6.2.
    EXPECT_EQ(LibraryWireEncoder::numberText(-6.2f), "-6.2");
    EXPECT_EQ(LibraryWireEncoder::numberText(44100.0f), "44100");

    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(LibraryWireEncoder::secondsSinceReferenceDate(reference), 0.0);
    // A quarter of a second before the reference must keep both its sign and its fraction, not be
    // cut to 0.
    EXPECT_EQ(LibraryWireEncoder::secondsSinceReferenceDate(reference.addMSecs(-250)), -0.25);
    // From 1970 to 2001 there are 11323 days, and 11323 * 86400 = 978307200 seconds.
    EXPECT_EQ(LibraryWireEncoder::secondsSinceReferenceDate(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), -978307200.0);
}

TEST(LibraryJSONWriterTest, UserStateGoesOnlyIntoTheSongSectionsAndOnlyWhenAsked)
{
    // Needs the full song: dateLastPlayed is sent only for a song that has been played, so a plain
    // one would lack one of the six keys.
    const SongPtr song = fullSong();
    const auto playlist = std::make_shared<Playlist>(QStringLiteral("P"), SongList{song});
    const auto content = [&] {
        return LibraryJSONContent{.generatedAt = november2023, .artistSections = {}, .albumSections = {},
                                  .songSections = {{song}}, .playlists = {playlist}, .albumSortingInArtist = 0};
    };
    const QStringList userKeys = {"isFavorite", "skipWhenShuffling", "playCount", "skipCount", "dateLastPlayed", "dateAdded"};

    for (const bool withUserState : {false, true}) {
        const QJsonObject document = QJsonDocument::fromJson(LibraryJSONWriter::writeDocument(content(), withUserState)).object();
        // Sections are arrays within an array, so the song is reached through two indexes; a
        // playlist holds its songs in one flat list.
        const QJsonObject sectionSong = document["sortedSongs"].toArray()[0].toArray()[0].toObject();
        const QJsonObject playlistSong = document["playlists"].toArray()[0].toObject()["songs"].toArray()[0].toObject();
        for (const QString& key : userKeys) {
            // Comparing with the flag checks both directions: the keys are absent when not asked
            // for and present when asked for.
            EXPECT_EQ(sectionSong.contains(key), withUserState) << key.toStdString();
            EXPECT_FALSE(playlistSong.contains(key)) << key.toStdString();
        }
    }
}

TEST(LibraryJSONWriterTest, ASongNeverPlayedSendsNoLastPlayedDate)
{
    const SongPtr song = plainSong(QStringLiteral("Fresh"));
    const QJsonObject entry = QJsonDocument::fromJson(songSection({song}, true)).array()[0].toObject();
    // Only the date is left out; the play count of 0 and the date added are still sent.
    EXPECT_FALSE(entry.contains(QStringLiteral("dateLastPlayed")));
    EXPECT_EQ(entry[QStringLiteral("playCount")].toInt(), 0);
    EXPECT_EQ(entry[QStringLiteral("dateAdded")].toDouble(), 721692800.0);
}

TEST(LibraryJSONWriterTest, HiddenSongsNeverLeaveTheDevice)
{
    const SongPtr visible = plainSong(QStringLiteral("Visible"));
    const SongPtr hidden = plainSong(QStringLiteral("Secret"), true);
    // The hidden song stands on both sides of the visible one, and also leads the song section, so
    // leaving it out is tried at the start and at the end of a list and in both places where songs
    // are written.
    const auto playlist = std::make_shared<Playlist>(QStringLiteral("P"), SongList{hidden, visible, hidden});
    const LibraryJSONContent content{.generatedAt = november2023, .artistSections = {}, .albumSections = {},
                                     .songSections = {{hidden, visible}}, .playlists = {playlist},
                                     .albumSortingInArtist = 0};
    const QByteArray written = LibraryJSONWriter::writeDocument(content, true);
    EXPECT_FALSE(written.contains("Secret"));
    EXPECT_EQ(written.count("Visible"), 4); // title and file name, once in the section and once in the playlist
}

// One song's broken value must not keep a peer from browsing or restoring the whole library.
TEST(LibraryJSONWriterTest, AValueJSONCannotCarryIsLeftOutOrWrittenAsZero)
{
    auto broken = plainSong(QStringLiteral("s"));
    // Duration is a key that is always expected, so a value that is not a number becomes 0 instead
    // of vanishing.
    broken->setPlaybackDuration(std::nan(""));
    // Gain and sample rate are optional keys; an infinite or undefined value drops them, just as
    // if the song had none.
    broken->setNormalizationGainDb(-std::numeric_limits<float>::infinity());
    broken->setSampleRate(std::nanf(""));
    // Follows the broken song in the same section, to show that its own sample rate still arrives.
    auto fine = plainSong(QStringLiteral("t"));
    fine->setSampleRate(44100.0f);
    const auto playlist = std::make_shared<Playlist>(QStringLiteral("P"), SongList{broken});
    const QByteArray written = LibraryJSONWriter::writeDocument(
        LibraryJSONContent{.generatedAt = november2023, .artistSections = {}, .albumSections = {},
                           .songSections = {{broken, fine}}, .playlists = {playlist}, .albumSortingInArtist = 0},
        true);
    QJsonParseError error;
    const QJsonObject document = QJsonDocument::fromJson(written, &error).object();
    // Stops here on a parse error, since the lookups below would otherwise search an empty
    // document.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << written.toStdString();
    const QJsonArray section = document.value(QStringLiteral("sortedSongs")).toArray().at(0).toArray();
    const QJsonObject inPlaylist =
        document.value(QStringLiteral("playlists")).toArray().at(0).toObject().value(QStringLiteral("songs")).toArray().at(0).toObject();
    // The section and the playlist are written in different forms, with and without user state, so
    // the broken song is checked in both.
    for (const QJsonObject& entry : {section.at(0).toObject(), inPlaylist}) {
        // A missing key yields an undefined value, which is not equal to 0, so this also proves
        // that the key was written.
        EXPECT_EQ(entry.value(QStringLiteral("playbackDuration")), QJsonValue(0));
        EXPECT_FALSE(entry.contains(QStringLiteral("normalizationGainDb")));
        EXPECT_FALSE(entry.contains(QStringLiteral("sampleRate")));
    }
    EXPECT_EQ(section.at(1).toObject().value(QStringLiteral("sampleRate")), QJsonValue(44100));
    // An absent gain is simply left out.
    EXPECT_FALSE(songSection({plainSong(QStringLiteral("s"))}, false).contains("normalizationGainDb"));
}

TEST(LibraryJSONWriterTest, PlaylistsAreChosenAsTheSnapshotChoosesThem)
{
    // The song provider answers an empty list because only the choice and the order of playlists
    // matter here.
    const auto smart = [](const char* name, bool isPrivate) {
        SmartPlaylist::Description description;
        description.name = QString::fromUtf8(name);
        description.isPrivate = isPrivate;
        return std::make_shared<SmartPlaylist>(description, [](SmartPlaylist&) { return SongList{}; });
    };
    const auto user = std::make_shared<Playlist>(QStringLiteral("User"), SongList{});
    const auto system = std::make_shared<Playlist>(QStringLiteral("System"), SongList{});
    // Private playlists occur in both the smart and the utility group, because the two groups
    // treat them differently.
    const LibraryPlaylistGroups groups{.smart = {smart("Smart", false), smart("Private smart", true)},
                                       .utility = {smart("Utility", false), smart("Private utility", true)},
                                       .systemLibrary = {system},
                                       .user = {user}};

    QStringList names;
    for (const PlaylistPtr& playlist : PortablePlaylists::select(groups).all())
        names << playlist->name().value_or(QString());
    // The private smart playlist is kept and the private utility one dropped; the system library's
    // playlist is absent. User playlists come before utility ones, unlike the order of the groups
    // above.
    EXPECT_EQ(names, (QStringList{"Smart", "Private smart", "User", "Utility"}));
}

// The library object writes its own content.
class LibraryJSONWriterLibraryTest : public LibraryTesting::VisibleAndHiddenSongFixture {};

TEST_F(LibraryJSONWriterLibraryTest, TheLibraryWritesItsSectionsAndSetting)
{
    // Must be set before writing, since the expected value comes from the stored setting and not
    // from an argument.
    VeskKitCore::Defaults::setInteger(1, DefaultsKey::albumSortingInArtist());

    const QByteArray written = library->jsonWriter().writeLibraryJSON(false);
    const QJsonObject document = QJsonDocument::fromJson(written).object();
    ASSERT_FALSE(document.isEmpty()) << written.toStdString();
    EXPECT_EQ(document["version"].toInt(), 1);
    EXPECT_EQ(document["albumSortingInArtist"].toInt(), 1);
    QStringList titles;
    for (const QJsonValue& section : document["sortedSongs"].toArray())
        for (const QJsonValue& song : section.toArray())
            titles << song.toObject()["title"].toString();
    // The fixture also holds a hidden song, so a single title shows that it was left out on the
    // path through the library as well.
    EXPECT_EQ(titles, QStringList{QStringLiteral("Visible")});
    EXPECT_FALSE(written.contains("Secret"));
    // The setting closes the document, so checking the end also shows that the text was not cut
    // short.
    EXPECT_TRUE(written.endsWith(",\"albumSortingInArtist\":1}"));
    EXPECT_FALSE(written.contains("isFavorite"));
    EXPECT_TRUE(library->jsonWriter().writeLibraryJSON(true).contains(R"("isFavorite":true)"));
}

TEST_F(LibraryJSONWriterLibraryTest, NoTextWhileARestoreRestartIsAwaited)
{
    library->closeDatabaseForRestore();
    // A failure is thrown instead of returning an empty or partial text that a caller could take
    // for a library.
    EXPECT_THROW(library->jsonWriter().writeLibraryJSON(false), LibraryError);
}

} // namespace
