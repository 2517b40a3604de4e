// The editor's facts: rates and sizes read plainly, shared folders named, tag text safe in a web search.
#include "Tolva/Editor/MetadataLocation.h"
#include "Tolva/Editor/MetadataTechnicalValues.h"
#include "Tolva/Editor/SongWebSearch.h"

#include "TolvaModel/Entities/Song.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace MetadataFactsTests {

using namespace Tolva;
using Metadata::Key;

// Songs here live in memory alone. Fields left out of the parameters stay unset, which is how the
// cases below get a missing value.
SongPtr song(Song::Parameters parameters)
{
    return std::make_shared<Song>(parameters);
}

// The play count is set on the finished song through its setter.
SongPtr played(qint64 count)
{
    SongPtr made = song({});
    made->setPlayCount(count);
    return made;
}

TEST(MetadataTechnicalValues, RatesAreCommonOrMultipleSizesAndDurationsAdd)
{
    const auto rate = [](std::optional<qint64> bitrate) { return song({.bitrate = bitrate}); };
    struct Case {
        const char* name;
        SongList songs;
        Key key;
        QString text;
        bool placeholder;
    };
    // Rates are compared and sizes and durations are added. 61 and 60 seconds make 121, shown as
    // "2:01"; two files of 1024 * 1024 bytes make "2 MB total". A missing rate does not count as a
    // difference, yet if no song has one the text is "Unknown". "Never" is a real answer and so
    // not a placeholder.
    const std::vector<Case> cases{
        {"differing bit rates", {rate(320), rate(320), rate(256)}, Key::bitrate, QStringLiteral("Multiple Values"), true},
        {"a missing bit rate is skipped", {rate(320), rate(320), rate(std::nullopt)}, Key::bitrate, QStringLiteral("320 kbps"), false},
        {"one song without a rate", {rate(std::nullopt)}, Key::bitrate, QStringLiteral("Unknown"), true},
        {"sample rate in kilohertz", {song({.sampleRate = 44100.0f}), song({.sampleRate = 44100.0f})}, Key::sampleRate,
         QStringLiteral("44.1 kHz"), false},
        {"durations add", {song({.playbackDuration = 61}), song({.playbackDuration = 60})}, Key::duration, QStringLiteral("2:01"), false},
        {"one song's size, then a blank", {song({.fileSize = 1024 * 1024})}, Key::fileSize, QStringLiteral("1 MB "), false},
        {"two sizes, then total", {song({.fileSize = 1024 * 1024}), song({.fileSize = 1024 * 1024})}, Key::fileSize,
         QStringLiteral("2 MB total"), false},
        {"never played", {song({})}, Key::lastPlayed, QStringLiteral("Never"), false},
        {"play counts differ", {played(1), played(2)}, Key::playCount, QStringLiteral("Multiple Values"), true},
    };
    // Each failure prints the name of its case, as the loop goes on after one.
    for (const Case& c : cases) {
        const auto shown = MetadataTechnicalValues::shownText(c.songs, c.key);
        EXPECT_EQ(shown.text, c.text) << c.name;
        EXPECT_EQ(shown.isPlaceholder, c.placeholder) << c.name;
    }
}

TEST(MetadataLocation, SharedFoldersAreNamedAndRevealed)
{
    // Builds songs from a path alone; no file is created at it.
    const auto at = [](const char* path) { return song({.assetUrl = QUrl::fromLocalFile(QString::fromLatin1(path))}); };
    // The separator is the sign U+203A with a blank on each side.
    const QString sep = QStringLiteral(" \u203A ");
    const MetadataLocation one = MetadataLocation::of({at("/music/Artist/Album/01.flac")});
    // The root of the path is shown under the name "Tolva", followed by each folder and the file.
    EXPECT_EQ(one.text, QStringLiteral("Tolva") + sep + "music" + sep + "Artist" + sep + "Album" + sep + "01.flac");
    EXPECT_EQ(one.folder, QStringLiteral("/music/Artist/Album"));
    EXPECT_EQ(one.files, QStringList{QStringLiteral("/music/Artist/Album/01.flac")});

    const MetadataLocation album = MetadataLocation::of({at("/music/Artist/Album/01.flac"), at("/music/Artist/Album/02.flac")});
    // Both files lie in one folder, so the folders are still named and just the file name gives
    // way to "Multiple Values".
    EXPECT_EQ(album.text, QStringLiteral("Tolva") + sep + "music" + sep + "Artist" + sep + "Album" + sep + "Multiple Values");
    EXPECT_EQ(album.folder, QStringLiteral("/music/Artist/Album"));

    const MetadataLocation apart = MetadataLocation::of({at("/a/01.flac"), at("/b/02.flac")});
    // /a and /b share nothing but the root. The shared folder's name is then empty, which puts two
    // separators next to each other.
    EXPECT_EQ(apart.text, QStringLiteral("Tolva") + sep + sep + "Multiple Values");
    EXPECT_EQ(apart.folder, QStringLiteral("/"));
    EXPECT_TRUE(apart.isRevealable);
}

TEST(SongWebSearch, TagTextTravelsPercentEncodedAsOneQueryValue)
{
    // These texts hold characters with a meaning of their own in an address: & divides query
    // items, # starts the fragment, + may stand for a blank and % opens an escape.
    const SongPtr tricky = song({.title = QStringLiteral("Fish & Chips #2"),
                                 .artistName = QStringLiteral("A+B=%1"),
                                 .albumTitle = QStringLiteral("Q?/&r")});
    const QUrl images = SongWebSearch::url(*tricky, SongWebSearch::Kind::images);
    EXPECT_EQ(images.scheme(), QStringLiteral("https"));
    const QUrlQuery query(images);
    // QUrlQuery splits at each bare &, so an unescaped one in the album "Q?/&r" would give a
    // fourth item.
    EXPECT_EQ(query.queryItems().size(), 3);
    // A search for images uses artist and album. Fully decoded, the value must be the tag text
    // again, character by character.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("A+B=%1 Q?/&r"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("ia")), QStringLiteral("images"));
    EXPECT_TRUE(images.fragment().isEmpty()); // the '#' of the title stayed inside the value

    const QUrl lyrics = SongWebSearch::url(*tricky, SongWebSearch::Kind::lyrics);
    const QUrlQuery lyricsQuery(lyrics);
    // The lyrics search takes title and artist plus the word "lyrics", all in one item. The & in
    // "Fish & Chips #2" must not split it.
    EXPECT_EQ(lyricsQuery.queryItems().size(), 1);
    EXPECT_EQ(lyricsQuery.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("Fish & Chips #2 A+B=%1 lyrics"));
}

} // namespace
