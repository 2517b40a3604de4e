// Focus: two paired Tolvas kept in step from the device's menu. Each imports songs of its own and plays
// and likes one; the sender makes a playlist. The receiver syncs one way adding only, then both ways (and
// the sender once too), then, having imported more and agreed to what mirroring trashes, as a mirror:
// after each, what each side holds, its likes, plays and playlists, and the window's notice.
#include "Support/TwoPrograms.h"

#include <QDeadlineTimer>

#include <functional>

namespace Journeys {
namespace {

const QString greek = QStringLiteral("Μελίνα");  // the sender's album: Πρώτο, Δεύτερο, Τρίτο
const QString japanese = QStringLiteral("山田"); // the receiver's: 朝, 昼
const QString quiet = QStringLiteral("The Quiet"); // imported by the receiver later: Dusk, Night

class SyncTwoPrograms : public TwoProgramsJourney {
protected:
    using Rows = std::function<std::vector<std::vector<QVariant>>(const QString& sql)>;

    Rows receiverRows()
    {
        return [this](const QString& sql) { return libraryRows(sql); };
    }
    Rows senderLibrary()
    {
        return [this](const QString& sql) { return senderRows(sql); };
    }

    // The first column of every row, as text.
    static QStringList column(const Rows& rows, const QString& sql)
    {
        QStringList values;
        for (const auto& row : rows(sql))
            values << row.front().toString();
        return values;
    }
    static QStringList titles(const Rows& rows)
    {
        return column(rows, QStringLiteral("SELECT title FROM songs ORDER BY title"));
    }
    static QStringList liked(const Rows& rows)
    {
        return column(rows, QStringLiteral("SELECT s.title FROM songs s JOIN user_metadata m ON m.song_id = s.id "
                                           "WHERE m.is_favorite = 1 ORDER BY s.title"));
    }
    // "title×count" of every song played.
    static QStringList plays(const Rows& rows)
    {
        return column(rows, QStringLiteral("SELECT s.title || '×' || m.play_count FROM songs s JOIN user_metadata m "
                                           "ON m.song_id = s.id WHERE m.play_count > 0 ORDER BY s.title"));
    }
    static QStringList playlist(const Rows& rows, const QString& name)
    {
        return column(rows, QStringLiteral("SELECT s.title FROM playlist_songs ps JOIN songs s ON s.id = ps.song_id "
                                           "JOIN playlists p ON p.id = ps.playlist_id WHERE p.name = '%1' ORDER BY ps.position")
                                .arg(name));
    }

    // Waits (the programs work on) until `read` gives `wanted`; what it gives at the end.
    static QStringList waitUntil(JourneyProgram& tolva, const std::function<QStringList()>& read, const QStringList& wanted,
                                 int milliseconds = 60'000)
    {
        const QDeadlineTimer deadline(milliseconds);
        QStringList now = read();
        while (now != wanted && !deadline.hasExpired()) {
            tolva.pause(250);
            now = read();
        }
        return now;
    }

    // A click once the control takes it (a control enabled as the player catches up).
    static Answer clickWhenEnabled(JourneyProgram& tolva, const Target& target)
    {
        Answer answer = tolva.click(target);
        for (int tries = 0; !answer && answer.error.contains(QStringLiteral("disabled")) && tries < 50; ++tries) {
            tolva.pause(200);
            answer = tolva.click(target);
        }
        return answer;
    }

    // Plays the song from Songs until it counts as played, liking it from the player bar, then pauses.
    void playAndLike(JourneyProgram& tolva, const Rows& rows, const QString& title)
    {
        ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
        ASSERT_TRUE(tolva.waitFor(Target(title).of(QStringLiteral("row")), 60'000)) << tolva.texts().join(u'|').toStdString();
        ASSERT_TRUE(tolva.doubleClick(Target(title).of(QStringLiteral("row"))));
        ASSERT_TRUE(tolva.waitFor(control(QStringLiteral("Pause"))));
        const Answer like = clickWhenEnabled(tolva, control(QStringLiteral("Like")));
        ASSERT_TRUE(like) << like;
        // The first like explains itself once.
        ASSERT_TRUE(tolva.waitFor(Target("Great")));
        ASSERT_TRUE(tolva.click(Target("Great")));
        const QStringList played = waitUntil(tolva, [&] { return plays(rows); }, {title + QStringLiteral("×1")});
        ASSERT_EQ(played, QStringList{title + QStringLiteral("×1")});
        ASSERT_TRUE(tolva.click(control(QStringLiteral("Pause"))));
    }

    // The device's menu, opened on its row, and one of its entries chosen. The menu is made as it opens:
    // one opened before the pairing was confirmed here is closed and opened again.
    static Answer choose(JourneyProgram& tolva, const QString& device, const QString& entry)
    {
        const Target item = Target(entry).of(QStringLiteral("action")).in(QStringLiteral("popup"));
        const QDeadlineTimer deadline(20'000);
        Answer shown;
        do {
            const Answer opened = tolva.rightClick(rowContaining(device));
            if (!opened)
                return opened;
            shown = tolva.waitFor(item, 2'000);
            if (shown)
                return tolva.click(item);
            tolva.keys(QStringLiteral("Escape"));
        } while (!deadline.hasExpired());
        return shown;
    }

    // The window tells how the run ended; the notice is then put away.
    static void noticed(JourneyProgram& tolva, const QString& title)
    {
        const Answer told = tolva.waitFor(Target(title), 60'000);
        ASSERT_TRUE(told) << told << tolva.texts().join(u'|').toStdString();
        for (int closed = 0; tolva.find(Target(title)) && closed < 4; ++closed)
            ASSERT_TRUE(tolva.click(control(QStringLiteral("Close"))));
        EXPECT_FALSE(tolva.find(Target(title)));
    }

    // Imports a folder of the journeys' music into the running program from File ▸ Add Music to Tolva….
    static void addFolder(JourneyProgram& tolva, const QString& folder)
    {
        ASSERT_TRUE(tolva.menu({QStringLiteral("File"), QStringLiteral("Add Music to Tolva…")}));
        ASSERT_TRUE(tolva.waitFor(control(QStringLiteral("Add Folder…"))));
        ASSERT_TRUE(tolva.click(control(QStringLiteral("Add Folder…"))));
        ASSERT_TRUE(tolva.waitFor(control(QStringLiteral("Cancel"), QStringLiteral("modal"))));
        ASSERT_TRUE(tolva.type(folder));
        ASSERT_TRUE(tolva.keys(QStringLiteral("Return")));
        EXPECT_TRUE(tolva.waitGone(control(QStringLiteral("Cancel"), QStringLiteral("modal"))));
        // The sheet the folder was chosen from is put away.
        if (tolva.find(control(QStringLiteral("Add Folder…")))) {
            ASSERT_TRUE(tolva.keys(QStringLiteral("Escape")));
        }
        EXPECT_TRUE(tolva.waitGone(control(QStringLiteral("Add Folder…"))));
    }

    // What each window shows: its liked songs, and the playlist when it has one.
    static void shows(JourneyProgram& tolva, const QStringList& likedTitles, const QStringList& road)
    {
        ASSERT_TRUE(tolva.click(Target("Liked Songs").of(QStringLiteral("row"))));
        for (const QString& title : likedTitles)
            EXPECT_TRUE(tolva.waitFor(Target(title).of(QStringLiteral("row")))) << tolva.texts().join(u'|').toStdString();
        ASSERT_TRUE(tolva.click(Target("Road").of(QStringLiteral("row"))));
        for (const QString& title : road)
            EXPECT_TRUE(tolva.waitFor(Target(title).of(QStringLiteral("row")))) << tolva.texts().join(u'|').toStdString();
    }
};

TEST_F(SyncTwoPrograms, OneWayThenBothWaysThenAMirrorLeaveBothLibrariesInStep)
{
    JourneyProgram& sender = startSender({music() + QStringLiteral("/") + greek}, QStringLiteral("Πρώτο"));
    JourneyProgram& receiver = startReceiver({music() + QStringLiteral("/") + japanese});
    ASSERT_FALSE(HasFatalFailure());
    const Rows here = receiverRows();
    const Rows there = senderLibrary();
    playAndLike(sender, there, QStringLiteral("Πρώτο"));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(makePlaylist(sender, QStringLiteral("Road"), {QStringLiteral("Πρώτο"), QStringLiteral("Τρίτο")}));
    playAndLike(receiver, here, QStringLiteral("朝"));
    ASSERT_FALSE(HasFatalFailure());
    addSenderByAddress(receiver);
    pair(receiver, sender);
    ASSERT_FALSE(HasFatalFailure());

    // One way, adding only: the sender's songs come, nothing goes back, no state is merged.
    const QStringList all = {QStringLiteral("Δεύτερο"), QStringLiteral("Πρώτο"), QStringLiteral("Τρίτο"), QStringLiteral("昼"),
                             QStringLiteral("朝")};
    ASSERT_TRUE(choose(receiver, QStringLiteral("Sender"), QStringLiteral("Add Only")));
    ASSERT_TRUE(choose(receiver, QStringLiteral("Sender"), QStringLiteral("Sync Now")));
    noticed(receiver, QStringLiteral("Sync complete"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(waitUntil(receiver, [&] { return titles(here); }, all), all);
    EXPECT_EQ(titles(there), (QStringList{QStringLiteral("Δεύτερο"), QStringLiteral("Πρώτο"), QStringLiteral("Τρίτο")}));
    EXPECT_EQ(liked(here), QStringList{QStringLiteral("朝")});

    // Both ways: the receiver's songs go to the sender, the sender's likes and plays come here; the
    // sender's own pass brings the receiver's likes and plays there.
    ASSERT_TRUE(choose(receiver, QStringLiteral("Sender"), QStringLiteral("Both Ways")));
    ASSERT_TRUE(choose(receiver, QStringLiteral("Sender"), QStringLiteral("Sync Now")));
    noticed(receiver, QStringLiteral("Sync complete"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(waitUntil(sender, [&] { return titles(there); }, all), all);
    const QStringList bothLiked = {QStringLiteral("Πρώτο"), QStringLiteral("朝")};
    const QStringList bothPlayed = {QStringLiteral("Πρώτο×1"), QStringLiteral("朝×1")};
    EXPECT_EQ(waitUntil(receiver, [&] { return liked(here); }, bothLiked), bothLiked);
    EXPECT_EQ(plays(here), bothPlayed);
    ASSERT_TRUE(choose(sender, QStringLiteral("Receiver"), QStringLiteral("Sync Now")));
    noticed(sender, QStringLiteral("Sync complete"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(waitUntil(sender, [&] { return liked(there); }, bothLiked), bothLiked);
    EXPECT_EQ(plays(there), bothPlayed);

    // A mirror of the sender: what the receiver has and the sender lacks is counted and agreed to first.
    addFolder(receiver, music() + QStringLiteral("/") + quiet);
    const QStringList more = QStringList{QStringLiteral("Dusk"), QStringLiteral("Night")} + all;
    ASSERT_EQ(waitUntil(receiver, [&] { return titles(here); }, more), more);
    ASSERT_TRUE(choose(receiver, QStringLiteral("Sender"), QStringLiteral("Mirror")));
    const Answer asked = receiver.waitFor(Target("2 songs").containing().in(QStringLiteral("modal")), 60'000);
    ASSERT_TRUE(asked) << asked << texts();
    ASSERT_TRUE(receiver.click(control(QStringLiteral("Mirror"), QStringLiteral("modal"))));
    ASSERT_TRUE(choose(receiver, QStringLiteral("Sender"), QStringLiteral("Sync Now")));
    noticed(receiver, QStringLiteral("Sync complete"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(waitUntil(receiver, [&] { return titles(here); }, all), all);
    EXPECT_EQ(titles(there), all);
    const QStringList road = {QStringLiteral("Πρώτο"), QStringLiteral("Τρίτο")};
    EXPECT_EQ(waitUntil(receiver, [&] { return playlist(here, QStringLiteral("Road")); }, road), road);
    EXPECT_EQ(playlist(there, QStringLiteral("Road")), road);
    EXPECT_EQ(liked(here), bothLiked);
    EXPECT_EQ(liked(there), bothLiked);
    EXPECT_EQ(plays(here), bothPlayed);
    EXPECT_EQ(plays(there), bothPlayed);

    shows(receiver, bothLiked, road);
    shows(sender, bothLiked, road);
}

} // namespace
} // namespace Journeys
