// The service's wire rules: signatures, escaping, and how every kind of answer is read.
#include "TolvaCore/Scrobbling/LastFmProtocol.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace LastFmProtocolTesting {

using namespace Tolva::Scrobbling;

// Checks the functions that turn plays into a Last.fm request and an answer back into values, with
// no network, event loop or stored state. On the way out a parameter map is built by
// scrobbleParameters(), signed by signature() and escaped by formBody(); on the way in raw bytes
// go through readReply(), readSession() or readToken(). Signatures and replies are tables whose
// rows become tests, so a new rule is usually a new row. A row's name ends up in the test's name,
// so it must be unique in its table and hold only letters and digits.
struct SignatureCase {
    const char* name;
    Parameters parameters;
    QString secret;
    QString expected; // MD5 computed outside this program
};

class LastFmSignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(LastFmSignatureTest, SignsNamesAndValuesInCodeOrderThenTheSecret)
{
    // The rows list their parameters out of order on purpose. For "session" the signed text is
    // api_keyk, methodauth.getsession, tokent and then the secret s, joined without separators.
    // "formatLeftOut" expects the same digest as "session", which shows that its two extra
    // parameters add nothing.
    EXPECT_EQ(signature(GetParam().parameters, GetParam().secret), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastFmSignatureTest,
    ::testing::Values(
        SignatureCase{"session", {{"token", "t"}, {"method", "auth.getsession"}, {"api_key", "k"}}, "s", "f4cfdabfe1d7d3fca4a63b32cfbcb6ef"},
        // UTF-8 bytes of the raw values, with characters a query would change left as they are.
        SignatureCase{"rawValues", {{"method", "track.scrobble"}, {"artist", "A+B=C&D"}, {"album", QStringLiteral("\u00c5")}}, "s",
                      "f01966d2d867292f1f9ae02b85754678"},
        // "format" and an earlier "api_sig" are never signed.
        SignatureCase{"formatLeftOut", {{"token", "t"}, {"method", "auth.getsession"}, {"api_key", "k"}, {"format", "json"}, {"api_sig", "x"}},
                      "s", "f4cfdabfe1d7d3fca4a63b32cfbcb6ef"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LastFmParameters, ABatchIndexesFromZeroAndTenSortsBeforeOne)
{
    std::vector<Scrobble> batch;
    for (int index = 0; index < 11; ++index)
        batch.push_back({QStringLiteral("T%1").arg(index), QStringLiteral("A"), QStringLiteral("Album"), 1000 + index});
    // Eleven plays are the fewest that give a two-digit index, which the order check below needs.
    const Parameters parameters = scrobbleParameters(batch);
    EXPECT_EQ(parameters.at(QStringLiteral("track[0]")), QStringLiteral("T0"));
    EXPECT_EQ(parameters.at(QStringLiteral("timestamp[10]")), QStringLiteral("1010"));
    EXPECT_FALSE(parameters.contains(QStringLiteral("album[0]")));
    std::vector<QString> names;
    // Walking the map gives the names in the order they are signed, so positions in this list can
    // be compared as signing order.
    for (const auto& [name, value] : parameters)
        names.push_back(name);
    const auto at = [&names](const char* name) { return std::find(names.begin(), names.end(), QString::fromLatin1(name)) - names.begin(); };
    // Names are compared character by character: after "artist[1" comes '0' in one name and ']' in
    // the other, and '0' has the lower code. Sorting by the number instead would put 1 before 10
    // and give a signature the service refuses.
    EXPECT_LT(at("artist[0]"), at("artist[10]"));
    EXPECT_LT(at("artist[10]"), at("artist[1]"));

    // A single play uses the plain names, without an index.
    const Parameters one = scrobbleParameters({{QStringLiteral("T"), QStringLiteral("A"), std::nullopt, 5}});
    EXPECT_EQ(one.at(QStringLiteral("album")), QString()); // sent and signed as empty
    EXPECT_EQ(one.at(QStringLiteral("timestamp")), QStringLiteral("5"));
}

TEST(LastFmParameters, TheFormBodyCarriesTheRawValuesThatWereSigned)
{
    const Parameters sent{{QStringLiteral("artist"), QStringLiteral("A+B=C&D %")}, {QStringLiteral("track"), QStringLiteral("\u65e5\u672c")}};
    const QByteArray body = formBody(sent);
    // A form decoder reads '+' as a space, but QUrlQuery keeps it as a plus, so the reading back
    // below would not notice an unescaped one. The bytes are therefore checked directly.
    EXPECT_FALSE(body.contains('+'));
    EXPECT_FALSE(body.contains(' '));
    const QUrlQuery read{QString::fromLatin1(body)};
    EXPECT_EQ(read.queryItemValue(QStringLiteral("artist"), QUrl::FullyDecoded), sent.at(QStringLiteral("artist")));
    EXPECT_EQ(read.queryItemValue(QStringLiteral("track"), QUrl::FullyDecoded), sent.at(QStringLiteral("track")));
}

struct ReplyCase {
    const char* name;
    Reply reply;
    ReplyClass expected;
    // 0 when the answer carried no error code of the service.
    int errorCode;
};

class LastFmReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(LastFmReplyTest, IsASuccessOnlyWith200AndAnOkServiceReply)
{
    const ReplyReading reading = readReply(GetParam().reply);
    EXPECT_EQ(reading.kind, GetParam().expected);
    EXPECT_EQ(reading.errorCode, GetParam().errorCode);
}

const QByteArray failedBody(int code)
{
    return QStringLiteral("<?xml version=\"1.0\"?><lfm status=\"failed\"><error code=\"%1\">Something</error></lfm>").arg(code).toUtf8();
}

// A service code is read under whatever status it came with: 9 means invalidSession with 200 and
// with 403. Without a code the status decides: 500, 502 and 0 (no connection) are temporary, while
// an unreadable body under 200 is failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, LastFmReplyTest,
    ::testing::Values(
        ReplyCase{"ok", {200, "<lfm status=\"ok\"><scrobbles accepted=\"1\" ignored=\"0\"/></lfm>", {}}, ReplyClass::ok, 0},
        ReplyCase{"invalidSession", {200, failedBody(9), {}}, ReplyClass::invalidSession, 9},
        ReplyCase{"invalidSessionWith403", {403, failedBody(9), {}}, ReplyClass::invalidSession, 9},
        ReplyCase{"offline", {200, failedBody(11), {}}, ReplyClass::temporary, 11},
        ReplyCase{"unavailable", {503, failedBody(16), {}}, ReplyClass::temporary, 16},
        ReplyCase{"rateLimited", {429, failedBody(29), {}}, ReplyClass::temporary, 29},
        ReplyCase{"invalidParameters", {400, failedBody(6), {}}, ReplyClass::failed, 6},
        // A proxy's page, an empty answer or an ok body under another status are not answers.
        ReplyCase{"htmlPage", {200, "<html><body>Welcome</body></html>", {}}, ReplyClass::failed, 0},
        ReplyCase{"emptyBody", {200, "", {}}, ReplyClass::failed, 0},
        ReplyCase{"serverError", {502, "<html>Bad gateway</html>", {}}, ReplyClass::temporary, 0},
        ReplyCase{"okBodyUnder500", {500, "<lfm status=\"ok\"/>", {}}, ReplyClass::temporary, 0},
        ReplyCase{"truncated", {200, "<lfm status=\"ok\"><scrobbles", {}}, ReplyClass::failed, 0},
        ReplyCase{"noConnection", {0, "", QStringLiteral("Couldn't connect to server")}, ReplyClass::temporary, 0},
        // The words alone, outside the service's error element, mean nothing.
        ReplyCase{"wordsInATitle", {200, "<lfm status=\"ok\"><track>Invalid session key status=\"failed\"</track></lfm>", {}}, ReplyClass::ok, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LastFmReply, IgnoredPlaysAreCountedInASuccess)
{
    // Ignored plays do not turn the answer into a failure; they are only reported beside it.
    const ReplyReading reading = readReply({200, "<lfm status=\"ok\"><scrobbles accepted=\"1\" ignored=\"2\"></scrobbles></lfm>", {}});
    EXPECT_EQ(reading.kind, ReplyClass::ok);
    EXPECT_EQ(reading.ignoredCount, 2);
}

TEST(LastFmSession, IsReadWithEntitiesDecodedAndOnlyFromAnOkReply)
{
    const auto session = readSession("<lfm status=\"ok\"><session><name>R&amp;B fan</name><key>k&lt;1</key><subscriber>0</subscriber></session></lfm>");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->userName, QStringLiteral("R&B fan"));
    EXPECT_EQ(session->key, QStringLiteral("k<1"));
    // Each refused reply breaks one condition: a failed status, a session without a key, a name
    // and key outside a session element, and text that only resembles tags.
    EXPECT_FALSE(readSession("<lfm status=\"failed\"><error code=\"14\">Unauthorized Token</error></lfm>"));
    EXPECT_FALSE(readSession("<lfm status=\"ok\"><session><name>someone</name></session></lfm>"));
    EXPECT_FALSE(readSession("<lfm status=\"ok\"><name>x</name><key>stray</key></lfm>"));
    EXPECT_FALSE(readSession("name>a</name> key>b</key>"));
}

TEST(LastFmToken, IsReadFromTheJsonReply)
{
    EXPECT_EQ(readToken("{\"token\":\"abc\"}"), QStringLiteral("abc"));
    // JSON without a token and a body that is not JSON both give no token, so a caller has one
    // case to handle.
    EXPECT_FALSE(readToken("{\"error\":10,\"message\":\"Invalid API key\"}"));
    EXPECT_FALSE(readToken("<html/>"));
}

} // namespace LastFmProtocolTesting
