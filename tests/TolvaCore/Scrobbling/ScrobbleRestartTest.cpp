// A program killed while its plays are on their way to the service, then started again: every play still
// reaches the service, over real HTTPS to a stand-in service that checks each request.
#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Nearby/Identity/SecretStore.h"
#include "TolvaCore/Scrobbling/LastFmClient.h"
#include "TolvaCore/Scrobbling/LastFmTransport.h"
#include "TolvaCore/Scrobbling/ScrobbleQueue.h"
#include "TolvaCore/Scrobbling/Scrobbler.h"
#include "TolvaCore/Scrobbling/ScrobblingServices.h"
#include "TolvaCore/Scrobbling/ScrobblingSettings.h"

#include "../Nearby/ChildTalk.h"
#include "Support/ChildProcess.h"
#include "Support/EventLoop.h"
#include "Support/FakeLastFm.h"
#include "Support/TemporaryHome.h"

#include "VeskKitCore/Storage/AtomicFile.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <set>

namespace ScrobbleRestartTesting {

using namespace Tolva;
using namespace Tolva::Scrobbling;
using Answer = TestSupport::FakeLastFm::Answer;

const char* const queueVariable = "TOLVA_TEST_SCROBBLE_QUEUE";
const char* const addressVariable = "TOLVA_TEST_LASTFM_ADDRESS";
const char* const certificateVariable = "TOLVA_TEST_LASTFM_CERTIFICATE";
const char* const sessionVariable = "TOLVA_TEST_LASTFM_SESSION";
const char* const playsVariable = "TOLVA_TEST_SCROBBLE_PLAYS";
const QString apiKey = QStringLiteral("restart-key");
const QString secret = QStringLiteral("restart-secret");
constexpr int playCount = 120;

QString playTitle(int index)
{
    return QStringLiteral("Song %1").arg(index);
}

// The program's side, run as a child: this test program started again with only this test, which does
// something only when the parent has set the variables. It adds the plays asked for to the queue file,
// sends what the file holds, says "queued" once the plays are kept and "empty" once the service took all.
TEST(DISABLED_ScrobblingChild, SendsWhatItsQueueHolds)
{
    const QString queueFile = qEnvironmentVariable(queueVariable);
    if (queueFile.isEmpty())
        GTEST_SKIP();
    TestSupport::TemporaryHome home;
    VeskKitCore::Defaults::setString(apiKey, Settings::apiKey());
    VeskKitCore::Defaults::setString(secret, Settings::apiSecret());
    VeskKitCore::Defaults::setString(qEnvironmentVariable(addressVariable), Settings::apiAddress());
    VeskKitCore::Defaults::setString(QStringLiteral("listener"), Settings::userName()); // signed in before
    auto secrets = std::make_shared<Nearby::MemorySecretStore>();
    secrets->put(LastFmClient::sessionKeyName(), qEnvironmentVariable(sessionVariable).toUtf8());
    ScrobblingServices services({std::make_shared<CurlLastFmTransport>(qEnvironmentVariable(certificateVariable)), secrets, queueFile,
                                 [] { return SongPtr(); }, {}, {}});
    const int plays = qEnvironmentVariableIntValue(playsVariable);
    bool kept = plays == 0;
    for (int index = 0; index < plays; ++index)
        services.queue().append({playTitle(index), QStringLiteral("Artist"), QStringLiteral("Album"), 1'700'000'000 + index},
                                index + 1 == plays ? std::function<void(bool)>([&kept](bool ok) { kept = ok; }) : nullptr);
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return kept && services.queue().isLoaded() && services.client().isAuthenticated(); }, std::chrono::seconds(30)));
    services.scrobbler().submit();
    NearbyTest::tellParent(QStringLiteral("queued"));
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] { return services.queue().size() == 0 && !services.scrobbler().isSubmitting(); }, std::chrono::seconds(60)));
    services.queue().flush();
    NearbyTest::tellParent(QStringLiteral("empty"));
}

// How the batch under way when the program is killed fares.
class ScrobbleRestartTest : public ::testing::TestWithParam<Answer> {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "TLS on two threads is opaque to the thread sanitizer";
#endif
        if (!service.isListening())
            GTEST_SKIP() << "no TLS backend or no openssl to make a certificate";
    }

    std::unique_ptr<TestSupport::RunningProgram> startChild(int plays)
    {
        return std::make_unique<TestSupport::RunningProgram>(
            QCoreApplication::applicationFilePath(),
            QStringList{QStringLiteral("--gtest_filter=DISABLED_ScrobblingChild.*"), QStringLiteral("--gtest_also_run_disabled_tests")},
            QStringList{QStringLiteral("%1=%2").arg(QLatin1String(queueVariable), queueFile()),
                        QStringLiteral("%1=%2").arg(QLatin1String(addressVariable), service.apiAddress().toString()),
                        QStringLiteral("%1=%2").arg(QLatin1String(certificateVariable), service.certificateFile()),
                        QStringLiteral("%1=%2").arg(QLatin1String(sessionVariable), service.sessionKey()),
                        QStringLiteral("%1=%2").arg(QLatin1String(playsVariable)).arg(plays),
                        // The child is killed before its home is removed: it makes that home in here.
                        QStringLiteral("TMPDIR=%1").arg(folder.path())});
    }

    QString queueFile() const { return folder.filePath(QStringLiteral("scrobbles.json")); }

    TestSupport::FakeLastFm service{apiKey, secret};
    QTemporaryDir folder;
};

TEST_P(ScrobbleRestartTest, EveryPlayArrivesAfterAKillMidBatch)
{
    const Answer secondBatch = GetParam();
    service.setScrobbleAnswers([secondBatch](int request) { return request == 1 ? Answer::accept : secondBatch; });
    {
        const auto child = startChild(playCount);
        ASSERT_TRUE(child->isRunning());
        ASSERT_FALSE(NearbyTest::nextChildWords(*child, QStringLiteral("queued")).isEmpty()) << child->takeOutput().toStdString();
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return service.scrobbleRequests() >= 2; }, std::chrono::seconds(60)))
            << service.scrobbleRequests() << " scrobble requests, " << service.rejectedRequests() << " rejected; received "
            << service.everythingReceived().left(2000).toStdString() << "\nchild: " << child->takeOutput().toStdString();
        TestSupport::processEventsFor(std::chrono::milliseconds(300)); // an answer, when one came, is read
        EXPECT_TRUE(child->signalAndWait(SIGKILL, 10'000));
    }
    ASSERT_EQ(service.acceptedPlays().size(), 50u);
    const auto fileBetween = VeskKitCore::AtomicFile::read(queueFile());
    ASSERT_TRUE(fileBetween);
    EXPECT_TRUE(fileBetween->contains("\"Song 50\"")) << "the batch under way stays in the file";

    service.setScrobbleAnswers([](int) { return Answer::accept; });
    {
        const auto again = startChild(0);
        ASSERT_FALSE(NearbyTest::nextChildWords(*again, QStringLiteral("empty")).isEmpty()) << again->takeOutput().toStdString();
    }
    // Each play at least once, first seen in the order played; a play sent again can only be one the
    // service took just before the kill.
    std::vector<QString> firstSeen;
    std::set<QString> seen;
    for (const TestSupport::FakeLastFm::Play& play : service.acceptedPlays())
        if (seen.insert(play.track).second)
            firstSeen.push_back(play.track);
    ASSERT_EQ(firstSeen.size(), static_cast<std::size_t>(playCount));
    for (int index = 0; index < playCount; ++index)
        EXPECT_EQ(firstSeen[static_cast<std::size_t>(index)], playTitle(index));
    EXPECT_LE(service.acceptedPlays().size(), static_cast<std::size_t>(playCount + 50));
    EXPECT_EQ(service.rejectedRequests(), 0);
    EXPECT_EQ(QJsonDocument::fromJson(VeskKitCore::AtomicFile::read(queueFile()).value_or("x")).array().size(), 0);
    // The session key and the secret travel only in form bodies, never in a request line or header.
    const QByteArray received = service.everythingReceived();
    for (const QByteArray& line : received.split('\n')) {
        if (line.startsWith("POST ") || line.startsWith("GET ")) {
            EXPECT_FALSE(line.contains(service.sessionKey().toUtf8())) << line.toStdString();
        }
    }
    EXPECT_FALSE(received.contains(secret.toUtf8()));
}

INSTANTIATE_TEST_SUITE_P(SecondBatch, ScrobbleRestartTest, ::testing::Values(Answer::hold, Answer::temporaryError),
                         [](const ::testing::TestParamInfo<Answer>& info) {
                             return info.param == Answer::hold ? std::string("Unanswered") : std::string("TemporaryError");
                         });

} // namespace ScrobbleRestartTesting
