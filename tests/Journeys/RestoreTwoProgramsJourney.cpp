// Focus: an empty Tolva restores its library from another one nearby, chosen from Help ▸ Troubleshooting.
// The sender likes a song and keeps a playlist; the receiver, which trusts nothing yet, compares the code
// and allows, the sender's user allows the restore and then the likes, the receiver chooses to leave play
// history out: the songs arrive, the liked song is liked here, and the playlist is made again.
#include "Support/TwoPrograms.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace Journeys {
namespace {

const QString restoredAlbum = QStringLiteral("Μελίνα"); // Πρώτο, Δεύτερο, Τρίτο

class RestoreTwoPrograms : public TwoProgramsJourney {
protected:
    // The first column of every row of the receiver's library, as text, once it reads `wanted` or the
    // time is up.
    QStringList waitForRows(JourneyProgram& tolva, const QString& sql, const QStringList& wanted)
    {
        const QDeadlineTimer deadline(90'000);
        QStringList now;
        do {
            now.clear();
            for (const auto& row : libraryRows(sql))
                now << row.front().toString();
            if (now == wanted)
                break;
            tolva.pause(250);
        } while (!deadline.hasExpired());
        return now;
    }

    // A question on `tolva` about the other program, answered with the button named.
    static void answer(JourneyProgram& tolva, const QString& button)
    {
        const Answer asked = tolva.waitFor(control(button, QStringLiteral("modal")), 60'000);
        ASSERT_TRUE(asked) << asked << tolva.texts().join(u'|').toStdString();
        ASSERT_TRUE(tolva.click(control(button, QStringLiteral("modal"))));
        EXPECT_TRUE(tolva.waitGone(control(button, QStringLiteral("modal"))));
    }
};

TEST_F(RestoreTwoPrograms, AnEmptyLibraryIsRestoredWithTheChosenKindsOfState)
{
    JourneyProgram& sender = startSender({music() + QStringLiteral("/") + restoredAlbum}, QStringLiteral("Πρώτο"));
    JourneyProgram& receiver = startReceiver();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(sender.click(rowContaining(QStringLiteral("Τρίτο"))));
    ASSERT_TRUE(sender.menu({QStringLiteral("Song"), QStringLiteral("Like")}));
    // The first like explains itself once.
    ASSERT_TRUE(sender.waitFor(Target("Great")));
    ASSERT_TRUE(sender.click(Target("Great")));
    ASSERT_TRUE(makePlaylist(sender, QStringLiteral("Road"), {QStringLiteral("Πρώτο"), QStringLiteral("Τρίτο")}));
    addSenderByAddress(receiver);
    ASSERT_FALSE(HasFatalFailure());

    const Answer opened = receiver.menu(
        {QStringLiteral("Help"), QStringLiteral("Troubleshooting"), QStringLiteral("Restore from Another Device…")});
    ASSERT_TRUE(opened) << opened << texts(QStringLiteral("popup"));
    ASSERT_TRUE(receiver.waitFor(Target("Restore Your Library"))) << texts();
    // The card's list has the keys: Return chooses the first device, the only one here.
    ASSERT_TRUE(receiver.find(rowContaining(QStringLiteral("Desktop")))) << texts();
    ASSERT_TRUE(receiver.keys(QStringLiteral("Return")));

    // Not trusted yet: the same code on both screens, and allowing trusts the sender from now on.
    const Answer confirm =
        receiver.waitFor(control(QStringLiteral("Allow and Trust from Now On"), QStringLiteral("modal")));
    ASSERT_TRUE(confirm) << confirm << texts(QStringLiteral("modal"));
    const QString code = receiver.texts(QStringLiteral("modal")).join(u' ');
    ASSERT_TRUE(receiver.click(control(QStringLiteral("Allow and Trust from Now On"), QStringLiteral("modal"))));
    // Allowing trusts the receiver for good, and the sender's button says so.
    const QString allowAndTrust = QStringLiteral("Allow and Trust from Now On");
    ASSERT_TRUE(sender.waitFor(control(allowAndTrust, QStringLiteral("modal")), 60'000))
        << sender.texts().join(u'|').toStdString();
    const QStringList senderSees = sender.texts(QStringLiteral("modal"));
    EXPECT_TRUE(senderSees.join(u' ').contains(QStringLiteral("trusts the device from now on")))
        << senderSees.join(u'|').toStdString();
    const QRegularExpression digits(QStringLiteral("\\b\\d{3} ?\\d{3}\\b"));
    const QString shown = digits.match(senderSees.join(u' ')).captured();
    ASSERT_FALSE(shown.isEmpty()) << senderSees.join(u'|').toStdString();
    EXPECT_TRUE(code.contains(shown)) << code.toStdString() << " / " << shown.toStdString();
    answer(sender, allowAndTrust);
    ASSERT_FALSE(HasFatalFailure());

    // What comes: the whole library with its playlists and likes, without play history.
    const Answer setup = receiver.waitFor(Target("Choose What to Restore"), 60'000);
    ASSERT_TRUE(setup) << setup << texts();
    EXPECT_TRUE(receiver.find(Target("3 songs"))) << texts();
    ASSERT_TRUE(receiver.click(control(QStringLiteral("Play History"))));
    ASSERT_TRUE(receiver.click(control(QStringLiteral("Restore"))));
    answer(sender, QStringLiteral("Allow"));
    ASSERT_FALSE(HasFatalFailure());

    const QStringList all = {QStringLiteral("Δεύτερο"), QStringLiteral("Πρώτο"), QStringLiteral("Τρίτο")};
    EXPECT_EQ(waitForRows(receiver, QStringLiteral("SELECT title FROM songs ORDER BY title"), all), all);
    EXPECT_EQ(waitForRows(receiver,
                          QStringLiteral("SELECT s.title FROM songs s JOIN user_metadata m ON m.song_id = s.id "
                                         "WHERE m.is_favorite = 1 ORDER BY s.title"),
                          {QStringLiteral("Τρίτο")}),
              QStringList{QStringLiteral("Τρίτο")});
    EXPECT_EQ(waitForStoredPlaylist(QStringLiteral("Road"), {QStringLiteral("Πρώτο"), QStringLiteral("Τρίτο")}),
              (QStringList{QStringLiteral("Πρώτο"), QStringLiteral("Τρίτο")}));
    EXPECT_FALSE(receiver.find(Target("Choose What to Restore")));
}

} // namespace
} // namespace Journeys
