// A library sent to a device reads back linked by names; what cannot be read whole is refused, even mid-inflate.
#include "TolvaCore/Library/Export/LibraryJSONWriter.h"
#include "TolvaCore/Library/Export/LibraryWirePayload.h"
#include "TolvaCore/Library/Export/WireSongRuns.h"

#include "TolvaKernel/Sync/CompressedData.h"
#include "TolvaKernel/Sync/SyncJson.h"
#include "TolvaModel/Entities/Album.h"
#include "TolvaModel/Entities/Artist.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Tolva;

namespace {

// Builds a song under /music/ whose artist and album artist are the same name. The texts are read
// as Latin-1, and the duration is always 200, so tests tell songs apart by file, title, disc and
// track.
SongPtr wireSong(const char* file, const char* title, const char* album, const char* albumArtist, int disc, int track)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(QStringLiteral("/music/") + QLatin1String(file));
    parameters.title = QLatin1String(title);
    parameters.albumTitle = QLatin1String(album);
    parameters.albumArtistName = QLatin1String(albumArtist);
    parameters.artistName = QLatin1String(albumArtist);
    parameters.discNumber = disc;
    parameters.albumTrackNumber = track;
    parameters.playbackDuration = 200;
    return std::make_shared<Song>(parameters);
}

// A song without a title adds an empty string, so the list keeps the length and order of the
// songs.
QStringList titles(const SongList& songs)
{
    QStringList list;
    for (const auto& song : songs)
        list.append(song->title().value_or(QString()));
    return list;
}

// Fixed and in UTC, so that the time read back can be compared exactly on a machine in any time
// zone.
const QDateTime writtenAt(QDate(2025, 6, 1), QTime(12, 0), QTimeZone::utc());

// Three song sections (the middle one empty), albums of which one has no songs, a nameless artist, a
// playlist, user state and a NaN gain.
QByteArray sampleLibraryText()
{
    // Late is on disc 2, track 1 and Early on disc 1, track 5. The section lists Late first, so an
    // album that reads Early, Late has been put in order by disc and then track.
    const auto late = wireSong("b.flac", "Late", "North Road", "The Ravens", 2, 1);
    const auto early = wireSong("a.flac", "Early", "North Road", "The Ravens", 1, 5);
    // The album and artist are spelled in lower case here and in other cases on the album and
    // artist below, so this song is linked only if names are matched without regard to case.
    const auto other = wireSong("c.flac", "Other", "south road", "the ravens", 1, 1);
    const auto loose = wireSong("d.flac", "Loose", "", "The Ravens", 0, 0);
    late->setPlayCount(12);
    late->setFavorite(true);
    // JSON has no way to write NaN, so the gain has to be left out or written as no value.
    late->setNormalizationGainDb(std::nanf(""));
    // The albums and artists are built without songs. Whatever songs they have after reading were
    // found through names alone.
    auto northYear = std::make_shared<Album>(QStringLiteral("North Road"), QStringLiteral("The Ravens"), SongList{}, false, 0, 2001);
    auto southYear = std::make_shared<Album>(QStringLiteral("South Road"), QStringLiteral("The Ravens"), SongList{}, false, 0, 1999);
    auto nobody = std::make_shared<Album>(QStringLiteral("Nobody's"), QStringLiteral("Nobody"), SongList{}, false, 0, std::nullopt);
    const auto ravens = std::make_shared<Artist>(QStringLiteral("THE RAVENS"), AlbumList{}, SongList{});
    const auto nameless = std::make_shared<Artist>(std::nullopt, AlbumList{}, SongList{});
    const auto playlist = std::make_shared<Playlist>(QStringLiteral("Road"), SongList{early, late});
    return LibraryJSONWriter::writeDocument(
        LibraryJSONContent{.generatedAt = writtenAt,
                           .artistSections = {{ravens}, {}, {nameless}},
                           .albumSections = {{northYear, southYear}, {nobody}},
                           .songSections = {{late, early}, {}, {other, loose}},
                           .playlists = {playlist},
                           .albumSortingInArtist = 1},
        true);
}

// Writes the sample and reads it back, then checks that the sections keep their places, that
// albums, artists and songs find each other by name, and that user state survives on the library's
// songs.
TEST(LibraryWirePayloadTest, ALibraryWrittenOutIsReadBackLinkedByNames)
{
    const QByteArray written = sampleLibraryText();
    const LibraryWirePayload payload = LibraryWirePayload::decode(written);
    EXPECT_EQ(payload.generatedAt, writtenAt);
    EXPECT_EQ(payload.albumSortingInArtist, 1);
    const auto library = payload.portableLibrary();
    ASSERT_EQ(library->sortedSongs().size(), 3u);
    // The empty section must stay, or every section after it would move up by one.
    EXPECT_TRUE(library->sortedSongs()[1].empty());
    EXPECT_FALSE(library->isPrivate());

    const AlbumPtr north = library->sortedAlbums()[0][0];
    EXPECT_EQ(titles(north->songs()), (QStringList{"Early", "Late"}));
    // The album was written without songs, so these two tracks come from the linking.
    EXPECT_EQ(north->totalTrackCount(), 2);
    EXPECT_EQ(titles(library->sortedAlbums()[0][1]->songs()), QStringList{"Other"});
    EXPECT_TRUE(library->sortedAlbums()[1][0]->songs().empty());

    const ArtistPtr artist = library->sortedArtists()[0][0];
    QStringList albumTitles;
    for (const auto& album : artist->albums())
        albumTitles.append(album->title().value_or(QString()));
    // Oldest first, as the sender orders an artist's albums.
    EXPECT_EQ(albumTitles, (QStringList{"South Road", "North Road"}));
    // Loose belongs to none of the albums, so the artist's four songs must have been found by
    // artist name and not only gathered from the artist's albums.
    EXPECT_EQ(titles(artist->songs()).front(), QStringLiteral("Loose"));
    EXPECT_EQ(artist->songs().size(), 4u);
    // An artist without a name must not collect songs, not even by matching some other missing
    // name.
    EXPECT_TRUE(library->sortedArtists()[2][0]->songs().empty());

    const SongPtr readLate = library->sortedSongs()[0][0];
    EXPECT_EQ(readLate->playCount(), 12);
    EXPECT_TRUE(readLate->isFavorite());
    // The NaN gain comes back as no gain at all, not as zero.
    EXPECT_FALSE(readLate->normalizationGainDb());
    ASSERT_EQ(library->playlists().size(), 1u);
    const SongList listed = library->playlists().front()->songs();
    EXPECT_EQ(titles(listed), (QStringList{"Early", "Late"}));
    // The playlist's songs are its own, and carry no user state.
    EXPECT_NE(listed.back(), readLate);
    EXPECT_EQ(listed.back()->playCount(), 0);
}

// Starts from the smallest document that can be read and changes one thing at a time, to show
// which keys are needed, which may be absent and which are ignored.
TEST(LibraryWirePayloadTest, RefusesWhatItCannotReadWholeAndKeepsNamesInsideTheFolder)
{
    const QByteArray empty = LibraryJSONWriter::writeDocument(
        LibraryJSONContent{.generatedAt = writtenAt, .artistSections = {}, .albumSections = {}, .songSections = {},
                           .playlists = {}, .albumSortingInArtist = 0},
        false);
    const auto emptyLibrary = LibraryWirePayload::decode(empty).portableLibrary();
    EXPECT_TRUE(emptyLibrary->sortedSongs().empty() && emptyLibrary->playlists().empty());

    QJsonObject document = QJsonDocument::fromJson(empty).object();
    // Only a SyncDecodingError counts as a refusal. Any other exception leaves the lambda and
    // fails the test, so a wrong kind of error is not taken for a proper one.
    const auto decodes = [](const QJsonObject& object) {
        try {
            LibraryWirePayload::decode(QJsonDocument(object).toJson(QJsonDocument::Compact));
            return true;
        } catch (const SyncDecodingError&) {
            return false;
        }
    };
    EXPECT_TRUE(decodes(document));
    QJsonObject extra = document;
    // The album sorting may be absent and an unknown key is passed over, so both changes together
    // still leave a readable document.
    extra.remove(QStringLiteral("albumSortingInArtist"));
    extra.insert(QStringLiteral("somethingNew"), true);
    EXPECT_TRUE(decodes(extra));
    for (const char* key : {"version", "generatedAt", "sortedSongs", "playlists"}) {
        // Each round starts from a fresh copy, so exactly one key is absent at a time.
        QJsonObject lacking = document;
        lacking.remove(QLatin1String(key));
        EXPECT_FALSE(decodes(lacking)) << key;
    }
    // The filename tries to climb out of the folder. The song is still readable, and its asset URL
    // comes from assetURLString and takes nothing from that name.
    QJsonObject song{{QStringLiteral("assetURLString"), QStringLiteral("file:///x.flac")},
                     {QStringLiteral("filename"), QStringLiteral("../../etc/passwd")},
                     {QStringLiteral("albumTrackNumber"), 1}, {QStringLiteral("albumTrackCount"), 1},
                     {QStringLiteral("discNumber"), 1}, {QStringLiteral("discCount"), 1},
                     {QStringLiteral("partOfCompilation"), false}, {QStringLiteral("playbackDuration"), 10},
                     {QStringLiteral("isSystemLibraryItem"), false}, {QStringLiteral("isHidden"), false}};
    QJsonObject withSong = document;
    withSong.insert(QStringLiteral("sortedSongs"), QJsonArray{QJsonArray{song}});
    ASSERT_TRUE(decodes(withSong));
    const auto read = LibraryWirePayload::decode(QJsonDocument(withSong).toJson()).portableLibrary();
    EXPECT_EQ(read->sortedSongs()[0][0]->assetUrl(), QUrl(QStringLiteral("file:///x.flac")));
    song.remove(QStringLiteral("isHidden"));
    // The array holds its own copy of the song, so the shortened song has to be inserted again
    // before the document changes.
    withSong.insert(QStringLiteral("sortedSongs"), QJsonArray{QJsonArray{song}});
    EXPECT_FALSE(decodes(withSong));

    // The first text is not JSON at all. The second is valid JSON, but its root is an array where
    // an object is needed.
    EXPECT_THROW(LibraryWirePayload::decode("{not json"), SyncDecodingError);
    EXPECT_THROW(LibraryWirePayload::decode(QByteArray("[]")), SyncDecodingError);
}

// Everything a reading links, written out line by line.
QStringList outlineOf(const PortableLibrary& library)
{
    // A dash stands for a missing name.
    const auto named = [](const std::optional<QString>& name) { return name.value_or(QStringLiteral("-")); };
    QStringList lines;
    // Each section gets a line even when it has no songs, so an empty section that was lost shows
    // up as a missing line.
    for (const auto& section : library.sortedSongs()) {
        QStringList songs;
        for (const auto& song : section) {
            // A song reads as title, URL and play count, with a star for a favorite: the sample's
            // Late ends in "12*".
            songs.append(named(song->title()) + u' ' + song->assetUrl().toString() + u' ' +
                         QString::number(song->playCount()) + (song->isFavorite() ? QStringLiteral("*") : QString()));
        }
        lines.append(QStringLiteral("songs: ") + songs.join(QStringLiteral(", ")));
    }
    for (const auto& section : library.sortedAlbums()) {
        for (const auto& album : section)
            lines.append(QStringLiteral("album ") + named(album->title()) + QStringLiteral(": ") + titles(album->songs()).join(QStringLiteral(", ")));
    }
    for (const auto& section : library.sortedArtists()) {
        for (const auto& artist : section) {
            QStringList albums;
            for (const auto& album : artist->albums())
                albums.append(named(album->title()));
            lines.append(QStringLiteral("artist ") + named(artist->name()) + QStringLiteral(": ") + albums.join(QStringLiteral(", ")) + QStringLiteral("; ") +
                         titles(artist->songs()).join(QStringLiteral(", ")));
        }
    }
    for (const auto& playlist : library.playlists())
        lines.append(QStringLiteral("playlist ") + named(playlist->name()) + QStringLiteral(": ") + titles(playlist->songs()).join(QStringLiteral(", ")));
    return lines;
}

// Reads the same text in two ways, whole and while it is being inflated, and compares the
// outlines. The whole reading is the yardstick, so a change to the linking has to reach both.
TEST(LibraryWirePayloadTest, ReadingTheCompressedTextAsItInflatesLinksTheSameLibrary)
{
    const QByteArray written = sampleLibraryText();
    const auto whole = LibraryWirePayload::decode(written).portableLibrary();
    const auto streamed = LibraryWirePayload::readDeflated(*CompressedData::zlibCompress(written));
    EXPECT_EQ(outlineOf(*streamed), outlineOf(*whole));
    EXPECT_FALSE(streamed->isPrivate());

    // A text larger than one inflating step.
    SongList many;
    // The titles are all alike, so the songs differ only in file name and track number. The text
    // behind qPrintable lives until the end of the whole statement, long enough for wireSong to
    // copy it.
    for (int index = 0; index < 2'000; ++index)
        many.push_back(wireSong(qPrintable(QStringLiteral("%1.flac").arg(index)), "Again", "Loop", "The Ravens", 1, index));
    // The songs are written twice, once in the section and once in the playlist, so both parts are
    // too long to arrive in one piece.
    const QByteArray large = LibraryJSONWriter::writeDocument(
        LibraryJSONContent{.generatedAt = writtenAt, .artistSections = {}, .albumSections = {}, .songSections = {many, {}},
                           .playlists = {std::make_shared<Playlist>(QStringLiteral("All"), many)}, .albumSortingInArtist = 0},
        false);
    // Makes sure that the text is over 262,144 bytes. If the written form became more compact, the
    // comparison below could pass without ever crossing from one step to the next.
    ASSERT_GT(large.size(), 4 * 64 * 1024);
    EXPECT_EQ(outlineOf(*LibraryWirePayload::readDeflated(*CompressedData::zlibCompress(large))),
              outlineOf(*LibraryWirePayload::decode(large).portableLibrary()));
}

// A library text with the given song sections' contents and playlists' contents.
QByteArray libraryText(const char* songSections, const char* playlists, const char* more = "")
{
    // The pieces are pasted in as raw text, so they may be malformed on purpose. Sections and
    // playlists go inside brackets that are already there, while `more` follows a closed array and
    // must therefore begin with a comma.
    return QByteArray(R"({"version":1,"generatedAt":0,"sortedArtists":[],"sortedAlbums":[],"sortedSongs":[)") + songSections +
           R"(],"playlists":[)" + playlists + "]" + more + "}";
}

// Left without its closing brace so that further keys can be added. Whoever uses it has to add the
// "}". These keys are enough for a readable song; a title is not among them.
constexpr char plainSong[] = R"({"assetURLString":"file:///x.flac","albumTrackNumber":1,"albumTrackCount":1,"discNumber":1,)"
                             R"("discCount":1,"partOfCompilation":false,"playbackDuration":10,"isSystemLibraryItem":false,"isHidden":false)";

// Gives one section holding one song. `more` is either empty or begins with a comma, since it
// follows the last key of the song.
QByteArray song(const char* more)
{
    return QByteArray("[") + plainSong + more + "}]";
}

// Each text goes through both readers, which must agree with the table and so with each other. A
// reader that works on a stream could easily miss what comes late, such as a repeated key or text
// after the end.
TEST(LibraryWirePayloadTest, ReadsAsItInflatesWhatItWouldReadWholeAndRefusesTheRest)
{
    struct Case {
        QByteArray text;
        bool readable;
    };
    // Keys may come in any order, unknown ones are skipped at any depth, and null is accepted for
    // a title, a release year or the album sorting. Refused are null for a needed value such as
    // isHidden or version, a fraction such as 1.5 for a whole number, a wrong type, a playlist
    // lacking its name or songs, a known key given twice, and anything after the closing brace.
    const Case cases[] = {
        {libraryText(song(""), ""), true},
        {libraryText(song(R"(,"title":null,"extra":{"deep":[1,{"x":[]}]})"), ""), true},
        {libraryText("", R"({"songs":[],"name":"Later name","other":[[]]})", R"(,"albumSortingInArtist":null,"new":[{}])"), true},
        {QByteArray(R"({"sortedAlbums":[[{"title":"A","isCompilation":false,"releaseYear":null,"x":{}}]],)"
                    R"("sortedArtists":[[{"name":"B"},{}]],"version":1,"generatedAt":0,"sortedSongs":[],"playlists":[]})"),
         true},
        {libraryText(song(R"(,"title":5)"), ""), false},
        {libraryText(song(R"(,"title":["x"])"), ""), false},
        {libraryText(song(R"(,"albumTrackNumber":1.5)"), ""), false},
        {libraryText(song(R"(,"isHidden":null)"), ""), false},
        {libraryText("[1]", ""), false},
        {libraryText(QByteArray("[") + plainSong + R"(},"x"])", ""), false},
        {libraryText("", R"({"name":"x","songs":[]},"y")"), false},
        {libraryText("{}", ""), false},
        {libraryText("", R"({"songs":[]})"), false},
        {libraryText("", R"({"name":"x"})"), false},
        {libraryText("", R"({"name":"x","songs":[],"songs":[]})"), false},
        {libraryText("", R"([])"), false},
        {libraryText("", "", R"(,"sortedSongs":[])"), false},
        {libraryText("", "", R"(,"version":null)"), false},
        {QByteArray(R"({"version":1,"generatedAt":0,"sortedArtists":[],"sortedAlbums":[],"sortedSongs":{},"playlists":[]})"), false},
        {QByteArray(R"({"version":1,"generatedAt":0,"sortedArtists":[],"sortedSongs":[],"playlists":[]})"), false},
        {QByteArray(R"([{"version":1}])"), false},
        {libraryText("", "") + " []", false},
    };
    for (const auto& [text, readable] : cases) {
        bool whole = true;
        bool streamed = true;
        try {
            // Linking is included because readDeflated also returns a linked library, so both
            // sides do the same work.
            LibraryWirePayload::decode(text).portableLibrary();
        } catch (const SyncDecodingError&) {
            whole = false;
        }
        try {
            LibraryWirePayload::readDeflated(*CompressedData::zlibCompress(text));
        } catch (const SyncDecodingError&) {
            streamed = false;
        }
        EXPECT_EQ(whole, readable) << text.toStdString();
        EXPECT_EQ(streamed, readable) << text.toStdString();
    }

    const QByteArray deflated = *CompressedData::zlibCompress(libraryText(song(""), ""));
    // Half of the compressed bytes may already yield readable text, but a stream that stops early
    // must be refused and not give part of a library.
    EXPECT_THROW(LibraryWirePayload::readDeflated(deflated.first(deflated.size() / 2)), SyncDecodingError);
    // Plain JSON is not a zlib stream, so it is refused here although decode would accept it.
    EXPECT_THROW(LibraryWirePayload::readDeflated(libraryText(song(""), "")), SyncDecodingError);
    EXPECT_THROW(LibraryWirePayload::readDeflated({}), SyncDecodingError);
}

// The text left once the runs are taken out, and each run's count.
std::pair<QByteArray, std::vector<std::size_t>> cutApart(const QByteArray& text, std::size_t runSongs)
{
    // Collects the text between the runs. A run spans `begin` up to but not including `end`, and
    // `resume` is where the remaining text goes on. After a run that is followed by another, the
    // comma and spaces between them are skipped too.
    QByteArray rest;
    std::vector<std::size_t> counts;
    qsizetype from = 0;
    for (const WireSongRun& run : wireSongRuns(text, runSongs)) {
        rest += text.mid(from, run.begin - from);
        EXPECT_EQ(text[run.begin], '{');
        EXPECT_EQ(text[run.end - 1], '}');
        counts.push_back(run.count);
        from = run.resume;
    }
    // The tail after the last run is added here. Without any runs `from` is still 0, so the whole
    // text comes back unchanged.
    return {rest + text.mid(from), counts};
}

// Cuts with two songs to a run. Only a section of the outermost sortedSongs key may be cut, and
// anything out of shape leaves the whole text uncut, even when good songs come before the flaw.
TEST(LibraryWirePayloadTest, LargeSongSectionsAreCutIntoRunsOnlyWhereTheTextHasTheRightShape)
{
    struct Case {
        const char* name;
        QByteArray text;
        QByteArray rest; // empty: nothing is cut
        std::vector<std::size_t> counts;
    };
    // Five songs give runs of 2, 2 and 1, and the section is left as empty brackets. Four songs
    // are cut into 2 and 2, but three are too few. Brackets and escaped quotes inside strings must
    // not count as structure, and a nested key or a value that happens to read sortedSongs must
    // not start a cut.
    const Case cases[] = {
        {"cut", R"({"v":[{"sortedSongs":1}],"sortedSongs":[[{},{"a":[1]}, {} ,{},{}],[{}]]})",
         R"({"v":[{"sortedSongs":1}],"sortedSongs":[[],[{}]]})", {2, 2, 1}},
        {"brackets and quotes in names", R"({"sortedSongs" : [ [ {"t":"}]{\"},{"},{},{"u":"\\"},{} ] ]})",
         R"({"sortedSongs" : [ [  ] ]})", {2, 2}},
        {"too few", R"({"sortedSongs":[[{},{},{}]]})", {}, {}},
        {"deeper", R"({"x":{"sortedSongs":[[{},{},{},{}]]}})", {}, {}},
        {"a value, not a key", R"({"a":"sortedSongs","b":[[{},{},{},{}]]})", {}, {}},
        {"a string among the songs", R"({"sortedSongs":[[{},{},"x",{},{}]]})", {}, {}},
        {"a number among the songs", R"({"sortedSongs":[[{},{},{},{},1]]})", {}, {}},
        {"a stray byte", R"({"sortedSongs":[[{},{}x,{},{}]]})", {}, {}},
        {"a trailing comma", R"({"sortedSongs":[[{},{},{},{},]]})", {}, {}},
        {"a mismatched bracket", R"({"sortedSongs":[[{},{],{},{}]]})", {}, {}},
        {"an open string", R"({"sortedSongs":[[{},{},{},{"a":"}]]})", {}, {}},
        {"unclosed", R"({"sortedSongs":[[{},{},{},{})", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [rest, counts] = cutApart(c.text, 2);
        // An empty `rest` in the table stands for the whole text, so the uncut cases need not
        // repeat it.
        EXPECT_EQ(rest, c.rest.isEmpty() ? c.text : c.rest);
        EXPECT_EQ(counts, c.counts);
    }
}

// A library whose first section holds `count` songs, each named by its number; `songAt` may write one
// differently, and `between` what separates two.
QByteArray manySongsText(int count, const std::function<QByteArray(int)>& songAt = {}, const QByteArray& between = ",")
{
    // The big section is put together first and then followed by a small one and a playlist, so
    // that a reader also has something to find after the part it cuts into runs.
    QByteArray songs;
    for (int index = 0; index < count; ++index) {
        // A null array means that the usual song is written, and it is also what comes out when no
        // `songAt` is given. An empty array that is not null would be taken as it is and leave a
        // gap between two separators.
        const QByteArray written = songAt ? songAt(index) : QByteArray();
        songs += (index ? between : QByteArray()) +
                 (written.isNull() ? R"({"assetURLString":"file:///)" + QByteArray::number(index) + R"(.flac","title":"Song )" +
                                         QByteArray::number(index) + R"(","albumTrackNumber":1,"albumTrackCount":1,"discNumber":1,)"
                                         R"("discCount":1,"partOfCompilation":false,"playbackDuration":10,"isSystemLibraryItem":false,)"
                                         R"("isHidden":false})"
                                   : written);
    }
    // plainSong has no closing brace, so "}" is added here both times.
    return libraryText("[" + songs + "],[" + plainSong + "}]", R"({"name":"P","songs":[)" + QByteArray(plainSong) + "}]}");
}

// Large enough that its songs are read in several runs at once.
constexpr int largeSection = 20'000;

// The number in each URL and title shows whether a song was lost, doubled or moved when the runs
// were joined. Both separators are tried, because spaces and line breaks around a comma must not
// disturb where a run ends.
TEST(LibraryWirePayloadTest, ALargeLibraryReadInRunsKeepsItsSongsInOrder)
{
    for (const QByteArray& between : {QByteArray(","), QByteArray(" ,\n  ")}) {
        const LibraryWirePayload read = LibraryWirePayload::decode(manySongsText(largeSection, {}, between));
        ASSERT_EQ(read.sortedSongs.size(), 2u);
        ASSERT_EQ(read.sortedSongs[0].size(), std::size_t(largeSection));
        for (int index = 0; index < largeSection; ++index) {
            const SongWireEntry& entry = read.sortedSongs[0][std::size_t(index)];
            // Stops at the first song out of place; otherwise one lost song could report thousands
            // of failures.
            ASSERT_EQ(entry.assetURLString, QStringLiteral("file:///%1.flac").arg(index));
            ASSERT_EQ(entry.title, QStringLiteral("Song %1").arg(index));
        }
        // The second section and the playlist follow the runs in the text, so their counts show
        // that reading goes on correctly after them.
        EXPECT_EQ(read.sortedSongs[1].size(), 1u);
        ASSERT_EQ(read.playlists.size(), 1u);
        EXPECT_EQ(read.playlists[0].songs.size(), 1u);
    }
}

// A flaw anywhere in the large section must refuse the whole document, wherever the reading of
// runs happens to meet it. Dropping only the flawed run would pass for a smaller library.
TEST(LibraryWirePayloadTest, ALargeLibraryThatIsWrongAnywhereIsRefusedWhole)
{
    const auto songAt = [](int wrong, QByteArray written) {
        // Gives the flawed text for one index and a null array for the others, which makes
        // manySongsText write the usual song. The captures are copies because the function is used
        // after songAt has returned.
        return [wrong, written](int index) { return index == wrong ? written : QByteArray(); };
    };
    const QByteArray whole = manySongsText(largeSection);
    // The position of a URL in the middle of a song, so a cut here leaves an object open.
    const qsizetype midRun = whole.indexOf(R"("file:///12345.flac")");
    // The opening brace of song 8192. A cut here leaves only complete songs before it, so nothing
    // but the missing rest of the document gives the flaw away.
    const qsizetype runStart = whole.indexOf(R"({"assetURLString":"file:///8192.flac")");
    struct Case {
        const char* name;
        QByteArray text;
    };
    // The flawed songs sit at different depths, from 9,000 to the very last at 19,999. The stray
    // byte case doubles the comma between all the songs. The UTF-8 case overwrites two bytes
    // inside a URL with 0xFF and 0xFE, which never occur in UTF-8, and keeps the length the same.
    // The last case drops the final brace, adds the whole sortedSongs array again and closes the
    // object, so each copy is sound and only the repeated key is wrong.
    const Case cases[] = {
        {"a song lacking a key", manySongsText(largeSection, songAt(12'345, R"({"assetURLString":"file:///x.flac"})"))},
        {"a value of the wrong type", manySongsText(largeSection, songAt(19'999, QByteArray(plainSong) + R"(,"title":5})"))},
        {"an array for a song", manySongsText(largeSection, songAt(9'000, "[]"))},
        {"a string for a song", manySongsText(largeSection, songAt(10'000, R"("song")"))},
        {"a string left open", manySongsText(largeSection, songAt(16'000, R"({"assetURLString":"file:///x)"))},
        {"a stray byte", manySongsText(largeSection, {}, ",,")},
        {"cut inside a run", whole.first(midRun)},
        {"cut where a run begins", whole.first(runStart)},
        {"cut at the end", whole.first(whole.size() - 1)},
        {"not UTF-8", whole.first(midRun + 1) + "\xff\xfe" + whole.mid(midRun + 3)},
        {"the songs twice", whole.first(whole.size() - 1) + R"(,"sortedSongs":)" +
                                whole.mid(whole.indexOf("[[")).first(whole.indexOf(R"(,"playlists")") - whole.indexOf("[[")) + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // decode alone has to throw, since nothing is linked here.
        EXPECT_THROW(LibraryWirePayload::decode(c.text), SyncDecodingError);
    }
}

} // namespace
