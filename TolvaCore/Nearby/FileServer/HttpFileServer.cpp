#include "TolvaCore/Nearby/FileServer/HttpFileServer.h"

#include "TolvaCore/Nearby/FileServer/ServerAddress.h"
#include "TolvaCore/Nearby/FileServer/ServerCore.h"

#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QRandomGenerator>

namespace Tolva::FileServer {

HttpFileServer::HttpFileServer(Options options)
    : options_(std::move(options)), accent_(std::make_shared<std::atomic<QRgb>>(QColor(0, 122, 255).rgb()))
{
}

HttpFileServer::~HttpFileServer()
{
    stop();
    // Quit only: the threads end at once, their connections dropped.
    for (const QPointer<QThread>& thread : ending_) {
        if (thread) {
            thread->wait();
            delete thread.data();
        }
    }
}

QString HttpFileServer::makeToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
}

void HttpFileServer::setOptions(Options options)
{
    TOLVA_ASSERT_MAIN_THREAD();
    options_ = std::move(options);
}

void HttpFileServer::start(std::function<void(std::optional<Running>)> done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (life_->failed) {
        life_->failed = false;
        ending_.push_back(thread_);
        thread_ = nullptr;
    }
    if (thread_) {
        VeskKitCore::onMainQueue([life = std::weak_ptr<Life>(life_), done = std::move(done)] {
            if (const auto alive = life.lock())
                done(alive->running);
        });
        return;
    }
    auto site = std::make_shared<ServerSite>();
    site->token = makeToken();
    site->uploadLimit = options_.uploadLimit;
    site->idleTimeout = options_.idleTimeout;
    site->libraryFolder = options_.libraryFolder;
    site->accent = accent_;
    site->uploaded = [uploaded = options_.uploaded](std::vector<StagedUpload::Saved> saved) {
        QStringList paths;
        for (const StagedUpload::Saved& file : saved)
            paths.push_back(file.path);
        VeskKitCore::onMainQueue([uploaded, paths] {
            if (uploaded)
                uploaded(paths);
        });
    };
    const quint64 run = ++life_->run;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("tolva.fileserver"));
    auto* core = new ServerCore(site);
    core->moveToThread(thread_);
    // The core and its connections are deleted on the server's thread as it ends.
    QObject::connect(thread_, &QThread::finished, core, &QObject::deleteLater);
    QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    // Begun by the thread itself as it starts: everything it reads was made before the thread began, so
    // no hand-over through Qt's event queue is needed.
    QObject::connect(thread_, &QThread::started, core, [core, port = options_.port, token = site->token, run,
                                      life = std::weak_ptr<Life>(life_), done = std::move(done)] {
        const std::optional<quint16> listening = core->listen(port);
        const QString host = listening ? localNetworkAddress().value_or(QString()) : QString();
        if (!listening)
            QThread::currentThread()->quit();
        VeskKitCore::onMainQueue([listening, host, token, run, life, done] {
            const auto alive = life.lock();
            if (!alive || alive->run != run)
                return;
            alive->failed = !listening;
            if (listening)
                alive->running = Running{host.isEmpty() ? QUrl() : serverUrl(host, *listening, token), host, *listening, token};
            done(alive->running);
        });
    }, Qt::DirectConnection);
    thread_->start();
}

void HttpFileServer::stop()
{
    TOLVA_ASSERT_MAIN_THREAD();
    ++life_->run;
    life_->running.reset();
    if (thread_) {
        thread_->quit();
        ending_.push_back(thread_);
    }
    std::erase_if(ending_, [](const QPointer<QThread>& thread) { return thread.isNull(); });
    thread_ = nullptr;
}

bool HttpFileServer::isRunning() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    return life_->running.has_value();
}

const std::optional<HttpFileServer::Running>& HttpFileServer::running() const
{
    TOLVA_ASSERT_MAIN_THREAD();
    return life_->running;
}

void HttpFileServer::setHighlightColor(const QColor& color)
{
    accent_->store(color.rgb());
}

} // namespace Tolva::FileServer
