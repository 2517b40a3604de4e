// Focus: a user opens File ▸ Add Music to Tolva…, turns the file server on from the sheet, reads its
// address there, fetches the page it names from a browser, and turns the server off again: the address
// goes and the server no longer answers.
#include "Support/Journey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace Journeys {
namespace {

// Both the address and the port go through network byte order, which connect expects; statusOf
// uses the result to reach 127.0.0.1.
sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// The status of a browser's GET of the path on this computer; 0 when nothing answers.
int statusOf(quint16 port, const QString& path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    // The five seconds bound each recv, not the whole answer: a server that accepts but stays
    // silent ends the loop below instead of hanging the test.
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address = loopback(port);
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // Connection: close asks the server to hang up after its answer; that end of stream makes
        // recv return 0 and ends the loop without waiting for the timeout.
        const QByteArray request = "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.constData(), size_t(request.size()), 0) == request.size()) {
            char buffer[4096];
            for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, got);
        }
    }
    ::close(fd);
    // "HTTP/1.1 200 OK" splits into "HTTP/1.1", "200", "OK", so index 1 is the status. With an
    // empty answer value(1) is an empty array and toInt gives 0, which covers a refused
    // connection, a short send and a timeout alike.
    return answer.split(' ').value(1).toInt();
}

class ImportHelp : public Journey {};

TEST_F(ImportHelp, TheFileServerRunsFromTheSheetWhileItsSwitchIsOn)
{
    const quint16 port = unusedLoopbackPort();
    ASSERT_NE(port, 0);
    const QString settings = home() + QStringLiteral("/.config/Tolva/settings.json");
    QDir().mkpath(QFileInfo(settings).path());
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written and closed before start(), so the port is settled before the program runs and the
    // texts below can be searched for it.
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("fileServerPort"), int(port)}}).toJson());
    file.close();

    JourneyProgram& tolva = start();
    ASSERT_TRUE(tolva.menu({QStringLiteral("File"), QStringLiteral("Add Music to Tolva…")}));
    ASSERT_TRUE(tolva.waitFor(Target("Add Music to Tolva").of(QStringLiteral("widget")))) << texts();
    ASSERT_TRUE(tolva.waitFor(Target("File Server").of(QStringLiteral("widget")))) << texts();
    EXPECT_FALSE(tolva.texts().join(QLatin1Char(' ')).contains(QStringLiteral(":%1/").arg(port))) << "no address while off";

    ASSERT_TRUE(tolva.click(Target("File Server").of(QStringLiteral("widget"))));
    const Answer shown = tolva.waitFor(Target(QStringLiteral(":%1/").arg(port)).containing().of(QStringLiteral("widget")));
    ASSERT_TRUE(shown) << texts();
    picture(QStringLiteral("import-help-server-on"));
    QString address;
    for (const QString& text : tolva.texts())
        if (text.contains(QStringLiteral(":%1/").arg(port)))
            address = text;
    // For port 8080, a text ending in ":8080/abc/" captures "/abc/", slashes included, ready to be
    // the request path. A bare ":8080/" does not match, as one non-empty segment must end the
    // text.
    const QRegularExpressionMatch token = QRegularExpression(QStringLiteral(":%1(/[^/]+/)$").arg(port)).match(address);
    ASSERT_TRUE(token.hasMatch()) << address.toStdString();
    EXPECT_EQ(statusOf(port, token.captured(1)), 200);

    ASSERT_TRUE(tolva.click(Target("File Server").of(QStringLiteral("widget"))));
    ASSERT_TRUE(tolva.waitGone(Target(QStringLiteral(":%1/").arg(port)).containing().of(QStringLiteral("widget")))) << texts();
    // The same path answered 200 above, so 0 here comes from the server being gone, not from a
    // wrong path.
    EXPECT_EQ(statusOf(port, token.captured(1)), 0);
    ASSERT_TRUE(tolva.keys(QStringLiteral("Escape")));
    ASSERT_EQ(tolva.quit(), std::optional<int>(0));
}

} // namespace
} // namespace Journeys
