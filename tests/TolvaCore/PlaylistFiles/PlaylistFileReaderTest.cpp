// Playlist files are read as UTF-8 or Windows-1252, their paths found beside the playlist or in the music folder.
#include "TolvaCore/PlaylistFiles/PlaylistFileReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

using Entries = std::vector<PlaylistFileEntry>;

// Checks the steps from a playlist file on disk to the songs it names. decode turns bytes into
// text, parse turns text into entries, read goes from a file to entries or throws an error with a
// code, and resolve turns an entry's location into the path of an existing file. Parsing runs as a
// table of named cases, while resolving works on a small folder tree made anew for each test.
PlaylistFileEntry entry(std::optional<QString> path, std::optional<QString> info, double duration = -1)
{
    return {std::move(path), std::move(info), duration};
}

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
struct ParseCase {
    const char* name;
    QString text;
    Entries expected;
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of the
// struct's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class PlaylistFileParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PlaylistFileParseTest, GivesTheEntries)
{
    EXPECT_EQ(PlaylistFileReader::parse(GetParam().text), GetParam().expected);
}

// Info is held until the next location line and used up by it: in InfoSurvivesAComment the title
// goes to a.mp3 and b.mp3 gets none. Info left over at the end still becomes an entry, without a
// path. The duration is the number before any attributes, so "7 tvg-id" gives 7, while "abc" and
// "nan" give -1 and keep their title. Byte order marks are dropped even inside a name.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaylistFileParseTest,
    ::testing::Values(
        ParseCase{"HeaderAndCommentsOnly", QStringLiteral("#EXTM3U\n# a comment\n#PLAYLIST:x\n"), {}},
        ParseCase{"WindowsPathWithInfo",
                  QStringLiteral("#EXTM3U\r\n#EXTINF:245,Band - Song\r\nC:\\Music\\Band\\Song.mp3\r\n"),
                  {entry(QStringLiteral("C:\\Music\\Band\\Song.mp3"), QStringLiteral("Band - Song"), 245)}},
        ParseCase{"InfoSurvivesAComment",
                  QStringLiteral("#EXTINF:10,Title\n# note\na.mp3\nb.mp3\n"),
                  {entry(QStringLiteral("a.mp3"), QStringLiteral("Title"), 10), entry(QStringLiteral("b.mp3"), {})}},
        ParseCase{"SecondInfoWins", QStringLiteral("#EXTINF:1,One\n#EXTINF:2,Two\nx.mp3"),
                  {entry(QStringLiteral("x.mp3"), QStringLiteral("Two"), 2)}},
        ParseCase{"TrailingInfoWithoutLocation", QStringLiteral("a.mp3\n#EXTINF:-1,Band - Last\n"),
                  {entry(QStringLiteral("a.mp3"), {}), entry({}, QStringLiteral("Band - Last"))}},
        ParseCase{"InfoWithoutCommaIsIgnored", QStringLiteral("#EXTINF:12 Title\na.mp3"),
                  {entry(QStringLiteral("a.mp3"), {})}},
        ParseCase{"CommasAfterTheFirstBelongToTheTitle",
                  QStringLiteral("#EXTINF:7 tvg-id=\"x\",  Hello, World  \n  /m/a b.mp3  "),
                  {entry(QStringLiteral("/m/a b.mp3"), QStringLiteral("Hello, World"), 7)}},
        ParseCase{"ByteOrderMarksAndOddDurations",
                  QStringLiteral("\uFEFF#EXTM3U\n#EXTINF:abc,X\nx\uFEFF.mp3\n#EXTINF:nan,Y\ny.mp3\n#EXTINF:1.5,Z\nz.mp3"),
                  {entry(QStringLiteral("x.mp3"), QStringLiteral("X")), entry(QStringLiteral("y.mp3"), QStringLiteral("Y")),
                   entry(QStringLiteral("z.mp3"), QStringLiteral("Z"), 1.5)}},
        ParseCase{"EveryLineBreakEndsALine", QStringLiteral("a.mp3\rb.mp3\u2028c.mp3"),
                  {entry(QStringLiteral("a.mp3"), {}), entry(QStringLiteral("b.mp3"), {}), entry(QStringLiteral("c.mp3"), {})}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlaylistFileDecodeTest, ReadsUtf8ElseWindows1252)
{
    // The literal is split because a hex escape takes in every hex digit after it, and C, a and f
    // are all hex digits.
    EXPECT_EQ(PlaylistFileReader::decode(QByteArray("\xEF\xBB\xBF" "Caf\xC3\xA9")), QStringLiteral("Caf\u00E9"));
    // An E9 followed by a space is not valid UTF-8, so the whole text is read as Windows-1252,
    // where 80 is the euro sign.
    EXPECT_EQ(PlaylistFileReader::decode(QByteArray("Caf\xE9 \x80")), QStringLiteral("Caf\u00E9 \u20AC"));
    // 0x81 is undefined in Windows-1252 and not UTF-8 on its own.
    EXPECT_EQ(PlaylistFileReader::decode(QByteArray("a\x81")), std::nullopt);
}

TEST(PlaylistFileReadTest, ReportsUnreadableAndUndecodableFiles)
{
    QTemporaryDir dir;
    try {
        PlaylistFileReader::read(dir.filePath(QStringLiteral("missing.m3u")));
        // Reached only if read returns without throwing.
        FAIL() << "a missing file was read";
    } catch (const PlaylistFileError& error) {
        EXPECT_EQ(error.code(), PlaylistFileErrorCode::unreadable);
    }
    QFile bad(dir.filePath(QStringLiteral("bad.m3u")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("a\x81.mp3\n");
    // Closing writes out the buffered bytes, so that read finds them on disk.
    bad.close();
    try {
        PlaylistFileReader::read(bad.fileName());
        FAIL() << "an undecodable file was read";
    } catch (const PlaylistFileError& error) {
        EXPECT_EQ(error.code(), PlaylistFileErrorCode::undecodable);
    }
}

TEST(PlaylistFileReadTest, ReadsWindows1252Files)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("old.m3u")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The letters after the escapes, r and g, are not hex digits, so these literals need no split.
    file.write("#EXTINF:3,Bj\xF6rk - J\xF3ga\r\nJ\xF3ga.mp3\r\n");
    file.close();
    EXPECT_EQ(PlaylistFileReader::read(file.fileName()),
              Entries{entry(QStringLiteral("J\u00F3ga.mp3"), QStringLiteral("Bj\u00F6rk - J\u00F3ga"), 3)});
}

// Holds near.mp3 in both the playlist folder and the music folder, and the Band song only under
// music. The files are empty, since resolve is judged only by the path it returns.
class PlaylistFileResolveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        // Opening a file for writing does not create its folders, so they come before touch.
        QDir(root_.path()).mkpath(QStringLiteral("lists"));
        QDir(root_.path()).mkpath(QStringLiteral("music/Band"));
        touch(QStringLiteral("lists/near.mp3"));
        touch(QStringLiteral("music/Band/Song 100%.mp3"));
        touch(QStringLiteral("music/near.mp3"));
    }

    // The file is closed when it goes out of scope. A failed assertion here returns from touch
    // alone, not from the calling test.
    void touch(const QString& relative)
    {
        QFile file(root_.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    std::optional<QString> resolve(const QString& location)
    {
        return PlaylistFileReader::resolve(location, root_.filePath(QStringLiteral("lists")),
                                           root_.filePath(QStringLiteral("music")));
    }

    QString at(const QString& relative) const { return root_.filePath(relative); }

    // Made for each test and deleted with its contents when the fixture goes away.
    QTemporaryDir root_;
};

TEST_F(PlaylistFileResolveTest, PrefersThePlaylistFolderThenTheMusicFolder)
{
    // Both folders hold this name, so the result shows which one is searched first.
    EXPECT_EQ(resolve(QStringLiteral("near.mp3")), at(QStringLiteral("lists/near.mp3")));
    EXPECT_EQ(resolve(QStringLiteral("Band/Song 100%.mp3")), at(QStringLiteral("music/Band/Song 100%.mp3")));
    EXPECT_EQ(resolve(QStringLiteral("Band\\Song 100%.mp3")), at(QStringLiteral("music/Band/Song 100%.mp3")));
    // Paths are compared as text, so the result must come back without the "lists/.." part.
    EXPECT_EQ(resolve(QStringLiteral("../music/near.mp3")), at(QStringLiteral("music/near.mp3")));
}

TEST_F(PlaylistFileResolveTest, ReadsAbsolutePathsAndFileUrls)
{
    const QString song = at(QStringLiteral("music/Band/Song 100%.mp3"));
    EXPECT_EQ(resolve(song), song);
    // Nothing exists at this absolute path, so it is looked up below the music folder instead.
    EXPECT_EQ(resolve(QStringLiteral("/Band/Song 100%.mp3")), song); // older exports
    // The encoded URL ends in Song%20100%25.mp3, so its escapes must be decoded, unlike those in a
    // plain path.
    EXPECT_EQ(resolve(QUrl::fromLocalFile(song).toString(QUrl::FullyEncoded)), song);
}

TEST_F(PlaylistFileResolveTest, NamesNoFileForMissingFilesAndRemoteUrls)
{
    EXPECT_EQ(resolve(QStringLiteral("Band/Other.mp3")), std::nullopt);
    // A near.mp3 exists in both folders, so cutting the URL down to its file name would wrongly
    // find one.
    EXPECT_EQ(resolve(QStringLiteral("http://example.org/near.mp3")), std::nullopt);
    EXPECT_EQ(resolve(QStringLiteral("Band")), std::nullopt); // a folder is not a song
    // Percent escapes in a plain path are part of the name.
    EXPECT_EQ(resolve(QStringLiteral("Band/Song%20100%.mp3")), std::nullopt);
}

} // namespace
