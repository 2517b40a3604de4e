// Focus: setting up sync with a device from its menu's setup sheet. The two users compare the code the
// sheet and the other screen show and pair; the sheet closes with the profile kept; the device's menu
// opens the transfers list; the card above the device's library then syncs one way and says it synced.
#include "Support/TwoPrograms.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace Journeys {
namespace {

class SyncSetup : public TwoProgramsJourney {
protected:
    QStringList titles()
    {
        QStringList values;
        for (const auto& row : libraryRows(QStringLiteral("SELECT title FROM songs ORDER BY title")))
            values << row.front().toString();
        return values;
    }

    // The six digits in a window's texts, without the space between the halves.
    static QString code(const QStringList& texts)
    {
        static const QRegularExpression digits(QStringLiteral("\\b(\\d{3}) ?(\\d{3})\\b"));
        const QRegularExpressionMatch match = digits.match(texts.join(u' '));
        return match.hasMatch() ? match.captured(1) + match.captured(2) : QString();
    }
};

TEST_F(SyncSetup, PairFromTheSetupSheetThenSyncFromTheCard)
{
    JourneyProgram& sender = startSender({music() + QStringLiteral("/Μελίνα")}, QStringLiteral("Πρώτο"));
    JourneyProgram& receiver = startReceiver({music() + QStringLiteral("/山田")});
    ASSERT_FALSE(HasFatalFailure());
    addSenderByAddress(receiver);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(receiver.rightClick(rowContaining(QStringLiteral("Sender"))));
    const Target setUp = Target("Set Up Sync…").of(QStringLiteral("action")).in(QStringLiteral("popup"));
    ASSERT_TRUE(receiver.waitFor(setUp)) << texts(QStringLiteral("popup"));
    ASSERT_TRUE(receiver.click(setUp));
    const Target sheetButton = control(QStringLiteral("Set Up Sync"), QStringLiteral("modal"));
    ASSERT_TRUE(receiver.waitFor(sheetButton)) << texts(QStringLiteral("modal"));
    // One way from the device, adding only: the sheet says what that does before anything is kept.
    ASSERT_TRUE(receiver.click(control(QStringLiteral("One Way"), QStringLiteral("modal"))));
    EXPECT_TRUE(receiver.find(Target("Nothing is deleted").containing().in(QStringLiteral("modal"))));
    ASSERT_TRUE(receiver.click(sheetButton));

    // This user is asked with the code, which the sheet shows too while it waits.
    const Answer asked = receiver.waitFor(control(QStringLiteral("Pair"), QStringLiteral("modal")));
    ASSERT_TRUE(asked) << asked << texts(QStringLiteral("modal"));
    const QString sheetCode = code(receiver.texts(QStringLiteral("Set Up Sync")));
    ASSERT_FALSE(sheetCode.isEmpty()) << receiver.texts(QStringLiteral("Set Up Sync")).join(u'|').toStdString();
    EXPECT_EQ(code(receiver.texts(QStringLiteral("modal"))), sheetCode);
    ASSERT_TRUE(receiver.click(control(QStringLiteral("Pair"), QStringLiteral("modal"))));
    const Answer other = sender.waitFor(control(QStringLiteral("Pair"), QStringLiteral("modal")), 60'000);
    ASSERT_TRUE(other) << other << sender.texts().join(u'|').toStdString();
    EXPECT_EQ(code(sender.texts(QStringLiteral("modal"))), sheetCode);
    ASSERT_TRUE(sender.click(control(QStringLiteral("Pair"), QStringLiteral("modal"))));

    // Paired: the sheet closes, and the card above the device's library tells the way chosen.
    EXPECT_TRUE(receiver.waitGone(control(QStringLiteral("One Way"), QStringLiteral("Set Up Sync")), 60'000))
        << texts();
    // The device's menu also opens the list of files under way.
    ASSERT_TRUE(receiver.rightClick(rowContaining(QStringLiteral("Sender"))));
    const Target transfers = Target("Transfers").of(QStringLiteral("action")).in(QStringLiteral("popup"));
    ASSERT_TRUE(receiver.waitFor(transfers)) << texts(QStringLiteral("popup"));
    ASSERT_TRUE(receiver.click(transfers));
    const Target done = Target("Done").of(QStringLiteral("widget")).in(QStringLiteral("Transfers"));
    const Answer listed = receiver.waitFor(done);
    ASSERT_TRUE(listed) << listed << texts();
    ASSERT_TRUE(receiver.click(done));
    EXPECT_TRUE(receiver.waitGone(done));
    ASSERT_TRUE(receiver.click(rowContaining(QStringLiteral("Sender"))));
    const Answer card = receiver.waitFor(Target("One Way, Add Only"), 30'000);
    ASSERT_TRUE(card) << card << texts();
    ASSERT_TRUE(receiver.click(control(QStringLiteral("Sync Now"))));
    const Answer synced = receiver.waitFor(Target("Last synced").containing(), 90'000);
    ASSERT_TRUE(synced) << synced << texts();

    const QStringList all = {QStringLiteral("Δεύτερο"), QStringLiteral("Πρώτο"), QStringLiteral("Τρίτο"),
                             QStringLiteral("昼"), QStringLiteral("朝")};
    const QDeadlineTimer deadline(30'000);
    QStringList now = titles();
    while (now != all && !deadline.hasExpired()) {
        receiver.pause(250);
        now = titles();
    }
    EXPECT_EQ(now, all);
}

} // namespace
} // namespace Journeys
