// Two Tolvas side by side, each in its own home and on its own port, for journeys between devices.
#include "TwoPrograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <iostream>

namespace Journeys {

Target rowContaining(const QString& text)
{
    // The chained setters return a reference to the temporary, so the by-value return copies it
    // before it is destroyed.
    return Target(text).containing().of(QStringLiteral("row"));
}

Target control(const QString& text, const QString& window)
{
    Target target = Target(text).of(QStringLiteral("widget"));
    if (!window.isEmpty())
        target.in(window);
    return target;
}

// The log is read while `sender_` still exists, so the reset must stay below it. `sender_` is null
// when a journey failed before `startSender`, or never called it.
void TwoProgramsJourney::TearDown()
{
    if (HasFailure() && sender_)
        std::cerr << "---- the sender's last output ----\n" << sender_->log().right(8'000).toStdString() << '\n';
    sender_.reset();
    Journey::TearDown();
}

// Writes settings only for a home that has none, so a second start keeps what the first left, and
// a new `name` or `port` is then ignored. A failed open ends only this function: callers go on
// unless they check `HasFatalFailure()`.
void TwoProgramsJourney::prepareHome(const QString& home, const QString& name, quint16 port)
{
    const QString settings = home + QStringLiteral("/.config/Tolva/settings.json");
    if (QFile::exists(settings))
        return;
    QDir().mkpath(QFileInfo(settings).path());
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("Enable Multipeer"), true},
                                         {QStringLiteral("Nearby Port"), int(port)},
                                         {QStringLiteral("Peer Name"), name}})
                   .toJson());
}

QStringList TwoProgramsJourney::secretsIn(const QString& home)
{
    return {QStringLiteral("TOLVA_JOURNEY_SECRETS=") + home + QStringLiteral("/.journey-secrets")};
}

JourneyProgram& TwoProgramsJourney::startSender(const QStringList& folders, const QString& shown)
{
    prepareHome(senderHome_.path(), QStringLiteral("Sender"), senderPort_);
    // Destroying the earlier sender first matters: assignment alone would construct the new
    // program on the same home and port while the old object still existed. References returned by
    // an earlier call dangle from here on.
    sender_.reset();
    sender_ = std::make_unique<JourneyProgram>(senderHome_.path(), folders, secretsIn(senderHome_.path()));
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function must return a reference.
    EXPECT_TRUE(sender_->waitReady(120'000)) << "the sender did not finish its launch";
    if (!shown.isEmpty()) {
        EXPECT_TRUE(sender_->click(Target("Songs").of(QStringLiteral("row"))));
        EXPECT_TRUE(sender_->waitFor(rowContaining(shown), 120'000));
    }
    return *sender_;
}

JourneyProgram& TwoProgramsJourney::startReceiver(const QStringList& arguments)
{
    // A port is drawn on each call but takes effect only when the receiver's home has no settings
    // yet.
    prepareHome(home(), QStringLiteral("Receiver"), unusedLoopbackPort());
    return start(arguments, secretsIn(home()));
}

void TwoProgramsJourney::addSenderByAddress(JourneyProgram& receiver)
{
    ASSERT_TRUE(receiver.menu({QStringLiteral("File"), QStringLiteral("Add Device by Address…")}));
    // The text is typed at no particular control, so the dialog has to be up first.
    ASSERT_TRUE(receiver.waitFor(control(QStringLiteral("Add"), QStringLiteral("modal"))));
    ASSERT_TRUE(receiver.type(QStringLiteral("127.0.0.1:%1").arg(senderPort_)));
    ASSERT_TRUE(receiver.click(control(QStringLiteral("Add"), QStringLiteral("modal"))));
    // The row is found by the peer name that `prepareHome` wrote into the sender's settings.
    const Answer listed = receiver.waitFor(rowContaining(QStringLiteral("Sender")), 60'000);
    ASSERT_TRUE(listed) << listed << texts();
}

void TwoProgramsJourney::pair(JourneyProgram& receiver, JourneyProgram& sender)
{
    ASSERT_TRUE(receiver.rightClick(rowContaining(QStringLiteral("Sender"))));
    const Target pairWith = Target("Pair with Sender").containing().of(QStringLiteral("action")).in(QStringLiteral("popup"));
    ASSERT_TRUE(receiver.waitFor(pairWith)) << texts(QStringLiteral("popup"));
    ASSERT_TRUE(receiver.click(pairWith));
    const Answer asked = receiver.waitFor(control(QStringLiteral("Pair"), QStringLiteral("modal")));
    ASSERT_TRUE(asked) << asked << texts(QStringLiteral("modal"));
    // Read before the click below, while the dialog with the code is still waiting for an answer.
    const QString code = receiver.texts(QStringLiteral("modal")).join(u' ');
    ASSERT_TRUE(receiver.click(control(QStringLiteral("Pair"), QStringLiteral("modal"))));
    const Answer other = sender.waitFor(control(QStringLiteral("Pair"), QStringLiteral("modal")), 60'000);
    ASSERT_TRUE(other) << other << sender.texts().join(u'|').toStdString();
    // The same six digits on both screens.
    const QStringList senderSees = sender.texts(QStringLiteral("modal"));
    // Matches "123 456" and "123456", but not six digits inside "1234567", because of the word
    // boundaries. The captured text keeps its space, so the comparison below also needs the
    // receiver to space the code alike.
    const QRegularExpression digits(QStringLiteral("\\b\\d{3} ?\\d{3}\\b"));
    const QString shown = digits.match(senderSees.join(u' ')).captured();
    ASSERT_FALSE(shown.isEmpty()) << senderSees.join(u'|').toStdString();
    EXPECT_TRUE(code.contains(shown)) << code.toStdString() << " / " << shown.toStdString();
    ASSERT_TRUE(sender.click(control(QStringLiteral("Pair"), QStringLiteral("modal"))));
    EXPECT_TRUE(sender.waitGone(control(QStringLiteral("Pair"), QStringLiteral("modal"))));
}

std::vector<std::vector<QVariant>> TwoProgramsJourney::senderRows(const QString& sql) const
{
    // Needs an earlier `startSender`, since `sender_` is dereferenced unchecked.
    return libraryRowsIn(sender_->libraryFile(), sql);
}

} // namespace Journeys
