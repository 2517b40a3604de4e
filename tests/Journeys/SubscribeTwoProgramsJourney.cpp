// Focus: a Tolva subscribes to a paired one's library from the device's menu: it confirms, the first run
// shows what it will add, the songs arrive delivered by that device, and the device's menu then opens
// the subscription's sheet.
#include "Support/TwoPrograms.h"

#include <QDeadlineTimer>

namespace Journeys {
namespace {

class SubscribeTwoPrograms : public TwoProgramsJourney {
protected:
    // The sender's album (Πρώτο, Δεύτερο, Τρίτο) and the receiver's (朝, 昼).
    static QString senderAlbum() { return QStringLiteral("Μελίνα"); }
    static QString receiverAlbum() { return QStringLiteral("山田"); }

    // The entry of the device's menu, opened on its row until the entry is there (the menu is made as
    // it opens, and the subscription is read once the pairing settles).
    static Answer fromDeviceMenu(JourneyProgram& tolva, const QString& entry)
    {
        const Target item = Target(entry).of(QStringLiteral("action")).in(QStringLiteral("popup"));
        for (const QDeadlineTimer deadline(30'000); !deadline.hasExpired();) {
            if (const Answer opened = tolva.rightClick(rowContaining(QStringLiteral("Sender"))); !opened)
                return opened;
            if (tolva.waitFor(item, 2'000))
                return tolva.click(item);
            tolva.keys(QStringLiteral("Escape"));
        }
        return tolva.waitFor(item, 0);
    }
    QStringList receiverTitles() const
    {
        QStringList titles;
        for (const auto& row : libraryRows(QStringLiteral("SELECT title FROM songs ORDER BY title")))
            titles << row.front().toString();
        return titles;
    }
};

TEST_F(SubscribeTwoPrograms, TheSubscribedDevicesSongsArriveAfterThePreview)
{
    JourneyProgram& sender = startSender({music() + QStringLiteral("/") + senderAlbum()}, QStringLiteral("Πρώτο"));
    JourneyProgram& receiver = startReceiver({music() + QStringLiteral("/") + receiverAlbum()});
    ASSERT_FALSE(HasFatalFailure());
    addSenderByAddress(receiver);
    pair(receiver, sender);
    ASSERT_FALSE(HasFatalFailure());

    const Answer subscribe = fromDeviceMenu(receiver, QStringLiteral("Subscribe…"));
    ASSERT_TRUE(subscribe) << subscribe << texts();
    ASSERT_TRUE(receiver.waitFor(control(QStringLiteral("Subscribe"), QStringLiteral("modal"))));
    ASSERT_TRUE(receiver.click(control(QStringLiteral("Subscribe"), QStringLiteral("modal"))));
    // A paired device grants at once; the first run says what it adds before it does.
    const Answer preview =
        receiver.waitFor(Target("3 songs will be added").containing().in(QStringLiteral("modal")), 60'000);
    ASSERT_TRUE(preview) << preview << texts();
    ASSERT_TRUE(receiver.click(control(QStringLiteral("Continue"), QStringLiteral("modal"))));

    const QStringList all = {QStringLiteral("Δεύτερο"), QStringLiteral("Πρώτο"), QStringLiteral("Τρίτο"),
                             QStringLiteral("昼"), QStringLiteral("朝")};
    QStringList now = receiverTitles();
    for (const QDeadlineTimer deadline(90'000); now != all && !deadline.hasExpired(); now = receiverTitles())
        receiver.pause(250);
    EXPECT_EQ(now, all) << texts();
    EXPECT_EQ(libraryValue(QStringLiteral("SELECT COUNT(*) FROM sync_provenance WHERE orphaned_at IS NULL")).toInt(),
              3);

    const Answer sheet = fromDeviceMenu(receiver, QStringLiteral("Subscription…"));
    ASSERT_TRUE(sheet) << sheet << texts();
    EXPECT_TRUE(receiver.waitFor(control(QStringLiteral("Unsubscribe")))) << texts();
}

} // namespace
} // namespace Journeys
