// The program as `main` builds it, with a driver that acts on its windows as a person would. Commands
// come as JSON lines on standard input; answers go as JSON lines to descriptor 3, so that what the
// program itself prints stays apart. The first line it writes says the launch is complete.
#include "JourneyBrowser.h"
#include "JourneySecretStore.h"
#include "WindowDriver.h"

#include "Tolva/App/AppDelegate.h"
#include "Tolva/App/ProgramRun.h"
#include "TolvaCore/Scrobbling/LastFmTransport.h"

#include <QDesktopServices>

#include <QJsonDocument>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <deque>
#include <vector>

#include <fcntl.h>
#include <unistd.h>


namespace {

constexpr int answerDescriptor = 3;

void writeLine(const QJsonObject& object)
{
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(answerDescriptor, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

// Reads the commands as they come and hands each to the driver.
class CommandChannel : public QObject {
public:
    CommandChannel(QWidget* mainWindow, QObject* owner) : QObject(owner), driver_(mainWindow)
    {
        ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier] { readCommands(notifier); });
    }

private:
    void readCommands(QSocketNotifier* notifier)
    {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n > 0) {
                pending_.append(chunk, n);
                continue;
            }
            if (n == 0)
                notifier->setEnabled(false); // the test is gone; the program ends as it would anyway
            break;
        }
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            waiting_.push_back(QJsonDocument::fromJson(pending_.left(end)).object());
            pending_.remove(0, end + 1);
        }
        schedule();
    }

    // From the event loop's posted events, which may run inside a modal dialog's own loop.
    void schedule()
    {
        if (!waiting_.empty())
            QTimer::singleShot(0, this, [this] { performNext(); });
    }

    // One command at a time: the next waits until the action before it was delivered, unless that action
    // opened a loop of its own (a modal dialog, a menu's exec) which the next command is meant for.
    void performNext()
    {
        const int level = QThread::currentThread()->loopLevel();
        if (waiting_.empty() || (!deliveries_.empty() && level <= deliveries_.back()))
            return;
        const QJsonObject command = waiting_.front();
        waiting_.pop_front();
        Journeys::WindowDriver::Outcome outcome = driver_.perform(command);
        outcome.answer.insert(QStringLiteral("id"), command.value(QStringLiteral("id")));
        writeLine(outcome.answer);
        if (outcome.delivery) {
            deliveries_.push_back(level);
            outcome.delivery();
            deliveries_.pop_back();
        }
        schedule();
    }

    Journeys::WindowDriver driver_;
    QByteArray pending_;
    std::deque<QJsonObject> waiting_;
    std::vector<int> deliveries_; // the loop level of each delivery under way
};

} // namespace

int main(int argc, char** argv)
{
    // Where the journey keeps this program's secrets, when it shares with nearby devices (no Secret
    // Service runs here); else the program's own store, which finds none.
    const QString secrets = qEnvironmentVariable("TOLVA_JOURNEY_SECRETS");
    // The certificate of the stand-in web service a journey runs: scrobbling trusts it, and the pages the
    // program opens are loaded by the journey's browser.
    const QString certificates = qEnvironmentVariable("TOLVA_JOURNEY_TRUSTED_CERTIFICATES");
    return Tolva::runProgram(
        argc, argv,
        [](Tolva::AppDelegate& delegate) {
            // Goes with the delegate, while the application still stands.
            new CommandChannel(delegate.mainWindow(), &delegate);
            delegate.whenStarted([] { writeLine({{QStringLiteral("event"), QStringLiteral("ready")}}); });
        },
        [secrets, certificates](Tolva::AppDelegate& delegate) {
            if (!secrets.isEmpty())
                delegate.setNearbySecretStore([secrets] { return std::make_unique<Journeys::JourneySecretStore>(secrets); });
            if (certificates.isEmpty())
                return;
            QDesktopServices::setUrlHandler(QStringLiteral("https"), new Journeys::JourneyBrowser(certificates, &delegate), "open");
            delegate.setScrobblingConnection([secrets, certificates] {
                return Tolva::Scrobbling::ScrobblingConnection{
                    std::make_shared<Tolva::Scrobbling::CurlLastFmTransport>(certificates),
                    secrets.isEmpty() ? nullptr : std::make_shared<Journeys::JourneySecretStore>(secrets)};
            });
        });
}
