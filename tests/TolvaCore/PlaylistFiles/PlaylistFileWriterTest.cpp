// Exported playlist files carry whole seconds and one line per entry, and awkward names come back the same.
#include "TolvaCore/PlaylistFiles/PlaylistFileReader.h"
#include "TolvaCore/PlaylistFiles/PlaylistFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tolva;

namespace {

// Checks the text of exported playlists and whether it leads back to the same files. The first
// tests take the parts alone: the seconds in the info line, the cleaning of line breaks from
// titles, and the file name offered for a playlist. The last creates real files with awkward
// names, writes them through locationFor and text, and reads them back with the reader's parse and
// resolve.
TEST(PlaylistFileWriterTest, WritesWholeSecondsOrMinusOneForUnknownDurations)
{
    // Fractions are cut off, so 61.9 gives 61. Negative values give -1, even -0.5, which plain
    // truncation would turn into 0. So do values that are not finite or do not fit, such as 1e300.
    const struct {
        double duration;
        long long seconds;
    } cases[] = {{61.9, 61},
                 {0, 0},
                 {-0.5, -1},
                 {std::nan(""), -1},
                 {std::numeric_limits<double>::infinity(), -1},
                 {-std::numeric_limits<double>::infinity(), -1},
                 {1e300, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(PlaylistFileWriter::extinfSeconds(c.duration), c.seconds) << c.duration;
}

TEST(PlaylistFileWriterTest, WritesOneLinePerTitleAndLocation)
{
    // Each line break character becomes one space, so the CR LF pair leaves two spaces after
    // "Line". Left in, a break would split the info line and its rest would be read as a location.
    const QString text = PlaylistFileWriter::text(
        {{QStringLiteral("Band/Intro.mp3"), QStringLiteral("Intro - Band"), 61.9},
         {QStringLiteral("/elsewhere/x.mp3"), QStringLiteral("Line\r\none\rtwo\nthree\u2028four"),
          std::numeric_limits<double>::infinity()}});
    EXPECT_EQ(text, QStringLiteral("#EXTM3U\n#EXTINF:61,Intro - Band\nBand/Intro.mp3\n"
                                   "#EXTINF:-1,Line  one two three four\n/elsewhere/x.mp3\n"));
    EXPECT_EQ(PlaylistFileWriter::text({}), QStringLiteral("#EXTM3U\n"));
}

TEST(PlaylistFileWriterTest, GivesOneSafeFileNameComponent)
{
    // Separators and control characters become underscores and leading dots go: ../../etc/passwd
    // turns into .._.._etc_passwd and then _.._etc_passwd. A name with nothing left becomes
    // "playlist", and 200 characters are cut to 120.
    const struct {
        QString name;
        QString safe;
    } cases[] = {{QStringLiteral("Mix"), QStringLiteral("Mix")},
                 {QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd")},
                 {QStringLiteral(".hidden"), QStringLiteral("hidden")},
                 {QStringLiteral(".."), QStringLiteral("playlist")},
                 {QStringLiteral(""), QStringLiteral("playlist")},
                 {QStringLiteral("a\nb\u0000c"), QStringLiteral("a_b_c")},
                 {QStringLiteral("Caf\u00E9 100%"), QStringLiteral("Caf\u00E9 100%")},
                 {QString(200, QLatin1Char('x')), QString(120, QLatin1Char('x'))}};
    for (const auto& c : cases)
        EXPECT_EQ(PlaylistFileWriter::safeFileName(c.name), c.safe) << c.name.toStdString();
}

// Awkward names go out and come back as the same files.
TEST(PlaylistFileWriterTest, RoundTripsAwkwardNames)
{
    QTemporaryDir root;
    const QString music = root.filePath(QStringLiteral("My Music \u00E9"));
    const QString elsewhere = root.filePath(QStringLiteral("else where"));
    // Each name holds something a reader could misread: a percent sign or a false escape, a
    // leading # that marks a comment, outer spaces that parsing trims, a start like a URL scheme,
    // or a line break that would end the line.
    const QStringList relativeNames = {QStringLiteral("Band/Song 100%.mp3"),
                                       QStringLiteral("Band/Caf\u00E9 \u97F3\u697D.flac"),
                                       QStringLiteral("Band/%20literal.mp3"),
                                       QStringLiteral("#1 hit.mp3"),
                                       QStringLiteral(" leading.mp3"),
                                       QStringLiteral("trailing .mp3 "),
                                       QStringLiteral("http:odd.mp3"),
                                       QStringLiteral("line\nbreak.mp3")};
    QStringList files;
    for (const QString& name : relativeNames)
        files << music + QLatin1Char('/') + name;
    // Lies outside the music folder, so its location stays the full path, as checked below.
    files << elsewhere + QStringLiteral("/outside 50%.mp3");
    std::vector<PlaylistFileWriter::Item> items;
    for (const QString& path : files) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The files must really exist, because resolve names no file for a missing one.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        items.push_back({PlaylistFileWriter::locationFor(path, music), QFileInfo(path).fileName(), 1});
    }
    EXPECT_EQ(items[0].location, QStringLiteral("Band/Song 100%.mp3"));
    EXPECT_EQ(items.back().location, files.back());

    // Read back from a playlist saved somewhere else altogether.
    const QString listFolder = root.filePath(QStringLiteral("lists"));
    // This folder holds no songs, so relative locations can only be found through the music
    // folder.
    QDir().mkpath(listFolder);
    const auto entries = PlaylistFileReader::parse(PlaylistFileWriter::text(items));
    // Stops the test on a mismatch, because the loop uses the entry's index to pick from files.
    ASSERT_EQ(entries.size(), files.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_TRUE(entries[i].path);
        EXPECT_EQ(PlaylistFileReader::resolve(*entries[i].path, listFolder, music), files[int(i)])
            << entries[i].path->toStdString();
        EXPECT_EQ(entries[i].duration, 1);
    }
}

} // namespace
