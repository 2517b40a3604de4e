// Focus: signing in to Last.fm from Settings ▸ Services through the service's approval page, then a song
// played past the threshold arriving as a scrobble; a play the service could not take before the program
// was killed arrives after the restart. The service is a stand-in on loopback HTTPS whose certificate the
// program is told to trust; the journeys' browser loads the approval page, which approves.
#include "Support/FakeLastFm.h"
#include "Support/Journey.h"

#include "VeskKitCore/Storage/AtomicFile.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>
#include <csignal>

namespace Journeys {
namespace {

using ServiceAnswer = TestSupport::FakeLastFm::Answer;

class Scrobbling : public Journey {
protected:
    void SetUp() override
    {
        if (!service.isListening())
            GTEST_SKIP() << "no TLS backend or no openssl to make a certificate";
        // A user with an API account of their own, and the stand-in's addresses.
        const QJsonObject settings{{QStringLiteral("Last.fm API key"), QStringLiteral("journey-key")},
                                   {QStringLiteral("Last.fm shared secret"), QStringLiteral("journey-secret")},
                                   {QStringLiteral("Last.fm API address"), service.apiAddress().toString()},
                                   {QStringLiteral("Last.fm approval page"), service.approvalPage().toString()}};
        QDir().mkpath(home() + QStringLiteral("/.config/Tolva"));
        VeskKitCore::AtomicFile::write(home() + QStringLiteral("/.config/Tolva/settings.json"), QJsonDocument(settings).toJson());
    }

    QStringList environment() const
    {
        return {QStringLiteral("TOLVA_JOURNEY_TRUSTED_CERTIFICATES=") + service.certificateFile(),
                QStringLiteral("TOLVA_JOURNEY_SECRETS=") + home() + QStringLiteral("/.journey-secrets")};
    }

    // Waits, while the program runs on, until the service has what `condition` looks for.
    static bool waitForService(const std::function<bool()>& condition, int milliseconds = 60'000)
    {
        for (int waited = 0; waited < milliseconds; waited += 100) {
            if (condition())
                return true;
            QThread::msleep(100);
        }
        return condition();
    }

    bool accepted(const QString& title) const
    {
        const auto plays = service.acceptedPlays();
        return std::any_of(plays.begin(), plays.end(), [&](const TestSupport::FakeLastFm::Play& play) { return play.track == title; });
    }

    std::string serviceState() const
    {
        QStringList titles;
        for (const auto& play : service.acceptedPlays())
            titles << play.track;
        return QStringLiteral("accepted [%1], %2 scrobble requests, %3 rejected")
            .arg(titles.join(QStringLiteral(", ")))
            .arg(service.scrobbleRequests())
            .arg(service.rejectedRequests())
            .toStdString();
    }

    TestSupport::FakeLastFm service{QStringLiteral("journey-key"), QStringLiteral("journey-secret")};
};

TEST_F(Scrobbling, SignInFromSettingsThenPlaysArriveAlsoAfterAKill)
{
    JourneyProgram& tolva = start({music()}, environment());
    ASSERT_TRUE(tolva.click(Target("Songs").of(QStringLiteral("row"))));
    ASSERT_TRUE(tolva.waitFor(Target("Πρώτο").of(QStringLiteral("row")), 60'000)) << texts();

    // Settings ▸ Services ▸ Last.fm: Connect.
    const Answer opened = tolva.menu({QStringLiteral("Tolva"), QStringLiteral("Settings…")});
    ASSERT_TRUE(opened) << opened;
    const QString settings = QStringLiteral("Settings");
    ASSERT_TRUE(tolva.waitFor(Target("Services").of(QStringLiteral("row")).in(settings))) << texts(settings);
    ASSERT_TRUE(tolva.click(Target("Services").of(QStringLiteral("row")).in(settings)));
    const Target lastFm = Target("Last.fm").of(QStringLiteral("row")).in(settings);
    ASSERT_TRUE(tolva.waitFor(lastFm)) << texts(settings);
    tolva.pause(500); // the screen slides in
    ASSERT_TRUE(tolva.click(lastFm));
    ASSERT_TRUE(waitForService([&] { return !service.approvedTokens().empty(); })) << "the approval page was not loaded";
    ASSERT_TRUE(waitForService([&] { return service.sessionsGiven() == 1; })) << "no session was asked for after the approval";
    tolva.pause(1'000);
    picture(QStringLiteral("signed-in"), settings);

    // A song played past its threshold (half its 8 s) is reported as playing, then scrobbled.
    ASSERT_TRUE(tolva.doubleClick(Target("Πρώτο").of(QStringLiteral("row")).in(QStringLiteral("main"))));
    ASSERT_TRUE(waitForService([&] { return accepted(QStringLiteral("Πρώτο")); })) << serviceState();
    const auto playing = service.nowPlaying();
    EXPECT_TRUE(std::any_of(playing.begin(), playing.end(), [](const auto& play) { return play.track == QStringLiteral("Πρώτο"); }));
    EXPECT_EQ(service.rejectedRequests(), 0);

    // The service cannot take the next play; the program is killed while it waits to try again.
    service.setScrobbleAnswers([](int) { return ServiceAnswer::temporaryError; });
    const int before = service.scrobbleRequests();
    ASSERT_TRUE(tolva.doubleClick(Target("Δεύτερο").of(QStringLiteral("row")).in(QStringLiteral("main"))));
    ASSERT_TRUE(waitForService([&] { return service.scrobbleRequests() > before; })) << serviceState();
    tolva.pause(500);
    ASSERT_TRUE(tolva.signal(SIGKILL));
    EXPECT_FALSE(accepted(QStringLiteral("Δεύτερο")));

    // Started again, signed in still, the kept play goes out.
    service.setScrobbleAnswers([](int) { return ServiceAnswer::accept; });
    start({}, environment());
    EXPECT_TRUE(waitForService([&] { return accepted(QStringLiteral("Δεύτερο")); })) << serviceState();
    EXPECT_EQ(service.rejectedRequests(), 0);
}

} // namespace
} // namespace Journeys
