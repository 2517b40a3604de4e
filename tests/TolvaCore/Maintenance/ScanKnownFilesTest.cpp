// The scan knows exactly the paths it was given, and leaves files an import placed after its walk began.
#include "TolvaCore/Maintenance/MusicFolderScanner.h"
#include "TolvaCore/Maintenance/PathDigestSet.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tolva;

namespace {

// Checks the two questions a scan asks of a file: is its path known already, and might an import
// have just put it there. A PathDigestSet is filled, sealed and then asked, and has to tell
// members from near misses. ImportInFlight is given the library folder and the start of the walk,
// and judges a file by its place and change time. The last test ties that to real files, through
// the clock and the change times the scanner itself reports.
TEST(PathDigestSetTest, KnowsExactlyThePathsPutIn)
{
    const QStringList known{QStringLiteral("/m/Artist/Song.flac"), QStringLiteral("/m/Årets låt.ogg"),
                            QStringLiteral("/m/a b/c.mp3"), QStringLiteral("/m/日本語/曲.m4a"), QStringLiteral("/m/x.mp3")};
    PathDigestSet set;
    for (const QString& path : known)
        set.insert(path);
    set.insert(known.front()); // a path listed twice is one
    // Sealing comes between the last insert and the first question. Six inserts have been made by
    // now, and the size must still be five.
    set.seal();
    EXPECT_EQ(set.size(), std::size_t(known.size()));
    for (const QString& path : known)
        EXPECT_TRUE(set.contains(path)) << path.toStdString();

    // Near misses: case, a decomposed letter, a trailing slash, a prefix, an extension more.
    const QStringList unknown{QStringLiteral("/m/artist/song.flac"), QStringLiteral("/m/A\u030Arets la\u030At.ogg"),
                              QStringLiteral("/m/x.mp3/"), QStringLiteral("/m/x.mp"), QStringLiteral("/m/x.mp3.mp3"),
                              QStringLiteral("m/x.mp3"), QString()};
    for (const QString& path : unknown)
        EXPECT_FALSE(set.contains(path)) << path.toStdString();
}

TEST(PathDigestSetTest, ALargeSetAnswersNoStrangerAndEveryMember)
{
    PathDigestSet set;
    constexpr int count = 50000;
    set.reserve(count);
    for (int index = 0; index < count; index += 1)
        set.insert(QStringLiteral("/music/Artist %1/Album %2/%3 Track.flac").arg(index % 997).arg(index % 31).arg(index));
    set.seal();
    for (int index = 0; index < count; ++index) {
        ASSERT_TRUE(set.contains(QStringLiteral("/music/Artist %1/Album %2/%3 Track.flac").arg(index % 997).arg(index % 31).arg(index)));
        // The stranger shares artist and album with a member and differs in the track number
        // alone: for index 0 it is track 50000 beside track 0. Members end at 49999, so the two
        // never meet.
        ASSERT_FALSE(set.contains(QStringLiteral("/music/Artist %1/Album %2/%3 Track.flac").arg(index % 997).arg(index % 31).arg(index + count)));
    }
}

TEST(PathDigestSetTest, AnEmptySetKnowsNothing)
{
    const PathDigestSet set;
    EXPECT_FALSE(set.contains(QStringLiteral("/m/x.mp3")));
    PathDigestSet sealed;
    sealed.seal();
    EXPECT_FALSE(sealed.contains(QString()));
}

TEST(ImportInFlightTest, LeavesTheInboxAndFilesPlacedAfterTheWalkBegan)
{
    constexpr qint64 start = 1'700'000'000'000;
    struct Case {
        const char* folder;
        const char* path;
        qint64 changed;
        bool excluded;
    };
    // Two rules decide. A change time counts as an import's if it is later than the start and no
    // later than the walk's end, so start passes while start + 1 and start + 5000 are excluded.
    // Anything under the Inbox directly in the library folder is excluded whatever its time,
    // matched by whole folder names: Inboxes, an Inbox deeper down and /library beside /lib do not
    // match.
    const std::vector<Case> cases = {
        {"/lib", "/lib/Artist/a.flac", start - 1, false},
        {"/lib", "/lib/Artist/a.flac", start, false},
        {"/lib", "/lib/Artist/a.flac", start + 1, true},
        {"/lib", "/lib/Artist/a.flac", start + 5000, true},
        {"/lib", "/lib/Artist/a.flac", start + 5001, false}, // past the end: a clock ahead
        {"/lib", "/lib/Inbox/a.flac", start - 60000, true},
        {"/lib/", "/lib/Inbox/deep/a.flac", start - 60000, true},
        {"/lib", "/lib/Inboxes/a.flac", start - 60000, false},
        {"/lib", "/lib/Artist/Inbox/a.flac", start - 60000, false},
        {"/lib", "/library/Inbox/a.flac", start - 60000, false},
        {"/", "/Inbox/a.flac", start - 60000, true},
    };
    for (const Case& c : cases) {
        MusicFolderScanner::ImportInFlight importing(QString::fromUtf8(c.folder), start);
        importing.setWalkEnd(start + 5000);
        EXPECT_EQ(importing.excludes(QString::fromUtf8(c.path), c.changed), c.excluded) << c.folder << " " << c.path;
    }
}

TEST(ImportInFlightTest, AFileWrittenBeforeTheWalkBeganIsNotLeft)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("song.flac")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // Taken after the file is closed, and from the scanner's own file clock, so that it can be
    // compared with the change times of the walk.
    const qint64 start = MusicFolderScanner::fileClockNowMilliseconds();
    std::vector<qint64> times;
    std::vector<qint64> changes;
    const std::vector<QString> found = MusicFolderScanner::enumerateAudioFiles(folder.path(), &times, &changes);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(changes.size(), 1u);
    // Equal is allowed: a file changed in the very millisecond of the start is not excluded, as
    // the exclusion begins one later.
    EXPECT_LE(changes[0], start);
    EXPECT_FALSE(MusicFolderScanner::ImportInFlight(folder.path(), start).excludes(found[0], changes[0]));
}

} // namespace
