/*
 * Receives the files of a transfer, whether requested here or pushed by a device, and hands them
 * to the importer. A request goes through the HTTP downloader when the peer supports it, and falls
 * back to the peer session when no server address is given or the server cannot be reached; a push
 * comes over the session. Both ways meet in fileArrived and transferFailed, which compare received
 * with expected files, ask for further batches and end the transfer when nothing more is due. The
 * counters, peers and flags describe the current transfer, and finishReceiving clears them for the
 * next.
 */
#include "TolvaCore/Nearby/Files/MultipeerFileWorker.h"

#include "TolvaCore/Nearby/Messages/TextMessage.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QFileInfo>
#include <QTimer>

namespace Tolva::Multipeer {

// Shared ownership is needed from the start: weak_from_this in the callbacks would otherwise be
// empty and they would do nothing.
std::shared_ptr<MultipeerFileWorker> MultipeerFileWorker::make(Parts parts)
{
    return std::shared_ptr<MultipeerFileWorker>(new MultipeerFileWorker(std::move(parts)));
}

// parts_ and progress_ must be declared before downloader_, which is built from them.
MultipeerFileWorker::MultipeerFileWorker(Parts parts)
    : parts_(std::move(parts)), downloader_(progress_, parts_.folders)
{
    if (!parts_.events)
        parts_.events = std::make_shared<NearbyEvents>();
}

MultipeerFileWorker::~MultipeerFileWorker()
{
    TOLVA_ASSERT_MAIN_THREAD();
}

std::chrono::steady_clock::time_point MultipeerFileWorker::now() const
{
    return parts_.clock ? parts_.clock() : std::chrono::steady_clock::now();
}

void MultipeerFileWorker::present(AlertDefinition alert)
{
    if (const std::shared_ptr<BouncerPrompts> prompts = parts_.prompts.lock())
        prompts->present(std::move(alert));
}

void MultipeerFileWorker::send(MessageKind kind, const std::optional<QString>& argument, const Peer& peer)
{
    const std::shared_ptr<FileCourier> courier = parts_.courier.lock();
    if (!courier)
        return;
    if (argument)
        courier->sendWith(kind, *argument, peer);
    else
        courier->send(kind, peer);
}

// Wraps work for an alert button, which may be pressed much later: if the worker is gone by then,
// the press does nothing.
std::function<void()> MultipeerFileWorker::action(std::function<void(MultipeerFileWorker&)> work)
{
    return [weak = weak_from_this(), work = std::move(work)] {
        if (const auto self = weak.lock())
            work(*self);
    };
}

// Tells the courier whose files to take: the peer asked for files comes before a pushing one, as
// in isTrustedSender. With neither, the set is empty. Must be called after a change of either
// peer.
void MultipeerFileWorker::updateSenders()
{
    QSet<QString> senders;
    if (requestedPeer_)
        senders.insert(requestedPeer_->fingerprint);
    else if (pushReceivePeer_)
        senders.insert(pushReceivePeer_->fingerprint);
    if (const std::shared_ptr<FileCourier> courier = parts_.courier.lock())
        courier->acceptFilesFrom(std::move(senders));
}

bool MultipeerFileWorker::isTrustedSender(const Peer& peer) const
{
    const std::optional<Peer>& trusted = requestedPeer_ ? requestedPeer_ : pushReceivePeer_;
    return trusted && trusted->fingerprint == peer.fingerprint;
}

void MultipeerFileWorker::requestFiles(const QList<QUrl>& files, const std::optional<Peer>& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // A peer given by the caller means a streaming import without confirmation; with the browsed
    // peer the user confirms at the end.
    const bool streams = peer.has_value();
    const std::optional<Peer> target = peer ? peer : (parts_.browsedPeer ? parts_.browsedPeer() : std::nullopt);
    if (!target)
        return;
    const auto proceed = [this, target, streams](const QList<QUrl>& list) {
        skipsConfirmation_ = streams;
        submitRequest(list, *target);
    };
    QList<QUrl> fresh;
    // URLs stay listed until the transfer ends, so only files of the transfer under way can raise
    // the question.
    for (const QUrl& url : files) {
        if (!requestedURLs_.contains(url))
            fresh.push_back(url);
    }
    if (fresh.size() == files.size())
        return proceed(files);
    AlertDefinition alert;
    alert.title = QStringLiteral("Multipeer.Files.ImportAgain.Title");
    alert.message = QStringLiteral("Multipeer.Files.ImportAgain.Message");
    alert.primaryTitle = QStringLiteral("Multipeer.Files.ImportAgain.Skip");
    alert.primaryActions = action([fresh, streams, target](MultipeerFileWorker& self) {
        self.skipsConfirmation_ = streams;
        self.submitRequest(fresh, *target);
    });
    alert.otherButtons.push_back({QStringLiteral("Multipeer.Files.ImportAgain.Import"), action([files, streams, target](MultipeerFileWorker& self) {
                                      self.skipsConfirmation_ = streams;
                                      self.submitRequest(files, *target);
                                  })});
    alert.cancelTitle = QStringLiteral("Cancel");
    present(std::move(alert));
}

void MultipeerFileWorker::submitRequest(const QList<QUrl>& files, const Peer& peer)
{
    if (files.isEmpty())
        return;
    requestedURLs_.append(files);
    requestedPeer_ = peer;
    updateSenders();
    // A device that never begins to send must still end in the stall question.
    watchForStall();
    const int count = static_cast<int>(files.size());
    if (peer.canUseDownloader && !didFallBack_) {
        const bool first = filesExpected_ == 0;
        filesExpected_ += count;
        downloader_.setHandlers({[weak = weak_from_this()](const QString& path) {
                                     if (const auto self = weak.lock())
                                         self->fileDownloaded(path);
                                 },
                                 [weak = weak_from_this()](const QString& name) {
                                     if (const auto self = weak.lock(); self && self->requestedPeer_)
                                         self->transferFailed(*self->requestedPeer_, name);
                                 },
                                 [weak = weak_from_this()] {
                                     if (const auto self = weak.lock())
                                         self->fallBackToSessionTransfer();
                                 }});
        downloader_.prepareDownloads(files, [this] {
            if (observers_.preparing)
                observers_.preparing();
        });
        // The address is asked once per transfer; later files join the batches under way.
        if (first || !downloadURL_)
            send(MessageKind::downloadURLRequest, std::nullopt, peer);
        else if (batchRequested_ <= batchSize - 1 || filesExpected_ == count)
            requestNextBatch();
        return;
    }
    beginReceiving(files);
    // More files join at once while less than one full batch has been asked for. With a batchSize
    // of 10 and 4 asked for, 3 new ones go out now.
    if (filesExpected_ == count || batchRequested_ <= batchSize - 1)
        requestNextBatch();
}

void MultipeerFileWorker::requestNextBatch()
{
    // batchRequested_ counts files, not batches, and so is the index of the next one to ask for.
    // With 25 files and a batchSize of 10 the batches start at 0, 10 and 20, the last holding 5.
    const int from = batchRequested_;
    if (requestedURLs_.size() < from || !requestedPeer_)
        return;
    const QList<QUrl> batch = requestedURLs_.mid(from, std::min<qsizetype>(batchSize, requestedURLs_.size() - from));
    if (requestedPeer_->canUseDownloader && !didFallBack_) {
        // Downloads give no start event as session files do, so receiving counts as started with
        // the first batch.
        if (filesReceived_ == 0 && !progressTimer_)
            receivingDidStart();
        // Without an address batchRequested_ stays as it is, so the same files are asked for once
        // the address comes.
        if (!downloadURL_)
            return;
        downloader_.download(batch, *downloadURL_);
    } else {
        QStringList items;
        for (const QUrl& url : batch)
            items.push_back(url.toString(QUrl::FullyEncoded));
        if (!items.isEmpty())
            send(MessageKind::downloadRequest, encodeList(items), *requestedPeer_);
    }
    batchRequested_ += static_cast<int>(batch.size());
}

void MultipeerFileWorker::adoptDownloadURL(const std::optional<QString>& argument)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Only the part before the first ":::" is the address. A missing, "nil", malformed or relative
    // one moves the transfer to the session without a notice.
    const QString first = argument.value_or(QString()).split(QStringLiteral(":::")).value(0);
    const QUrl url(first, QUrl::StrictMode);
    if (first.isEmpty() || first == QStringLiteral("nil") || !url.isValid() || url.isRelative())
        return fallBackToSessionTransfer(false);
    downloader_.usesNewProtocol = true;
    downloadURL_ = url;
    downloadURLDidChange();
}

void MultipeerFileWorker::downloadURLDidChange()
{
    if (downloadURL_)
        requestNextBatch();
}

void MultipeerFileWorker::beginReceiving(const QList<QUrl>& files)
{
    QStringList names;
    for (const QUrl& url : files)
        names.push_back(transferName(url));
    expectFiles(names);
}

void MultipeerFileWorker::expectFiles(const QStringList& names)
{
    // Zero expected files mean a new transfer with a new whole. Three names start it at 30 units;
    // two more joining raise it to 50.
    const int previous = filesExpected_;
    filesExpected_ += static_cast<int>(names.size());
    for (const QString& name : names)
        progress_.stubUnlessRunning(name);
    const qint64 units = names.size() * DownloadProgressModel::unitsPerFile;
    if (previous == 0) {
        progress_.startOverall(units);
        if (observers_.preparing)
            observers_.preparing();
    } else {
        progress_.addToOverall(units);
    }
}

void MultipeerFileWorker::resourceStarted(const Peer& peer, const QString& name, quint64 size)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!isTrustedSender(peer))
        return;
    progress_.fileProgress.insert(name, FileProgress{0, static_cast<qint64>(std::max<quint64>(size, 1)), false});
    progress_.addChild(name);
    if (filesStarted_ == 0 && !progressTimer_)
        receivingDidStart();
    ++filesStarted_;
    emit parts_.events->syncDebugInfoChanged();
}

void MultipeerFileWorker::resourceProgressed(const Peer& peer, const QString& name, quint64 received, quint64 size)
{
    if (!isTrustedSender(peer))
        return;
    progress_.fileProgress.insert(name, FileProgress{static_cast<qint64>(received), static_cast<qint64>(std::max<quint64>(size, 1)), false});
}

void MultipeerFileWorker::resourceFinished(const Peer& peer, const QString& name, const std::optional<QString>& path)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!isTrustedSender(peer) || filesExpected_ == 0)
        return;
    if (path) {
        progress_.fileProgress.insert(name, FileProgress{1, 1, false});
    } else {
        // A file without a path arrived broken: it still counts as received, so the transfer can
        // end, but its units stay empty. It is listed before fileArrived, which may end the
        // transfer at once.
        progress_.fileProgress.remove(name);
        brokenFiles_.push_back(name);
    }
    fileArrived(path);
}

void MultipeerFileWorker::fileDownloaded(const QString& path)
{
    // A download of a transfer that has ended stays in staging for the next launch's import; it does
    // not count into another transfer.
    if (filesExpected_ == 0)
        return;
    fileArrived(path);
}

void MultipeerFileWorker::fileArrived(const std::optional<QString>& path)
{
    ++filesReceived_;
    ++batchReceived_;
    emit parts_.events->syncDebugInfoChanged();
    lastFileReceived_ = now();
    if (path)
        lastStagedFile_ = path;
    if (batchReceived_ >= batchSize) {
        batchReceived_ = 0;
        if (batchRequested_ < requestedURLs_.size())
            requestNextBatch();
    }
    if (skipsConfirmation_ && path && parts_.importer)
        parts_.importer->importReceivedFile(*path, streamingSourceKey_);
    // The order matters: finishTransfer reads the flags and the last file that finishReceiving
    // clears.
    if (filesReceived_ >= filesExpected_) {
        tellBroken();
        finishTransfer(lastStagedFile_);
        finishReceiving();
    }
}

void MultipeerFileWorker::transferFailed(const Peer& peer, const QString& name)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (filesExpected_ == 0 || !isTrustedSender(peer))
        return;
    // A failed file is taken off the expected count and the whole, not added to the received. With
    // 5 expected and 3 received, a first failure leaves 4 and the transfer goes on; a second
    // leaves 3 and ends it.
    --filesExpected_;
    progress_.fileProgress.remove(name);
    progress_.addToOverall(-DownloadProgressModel::unitsPerFile);
    emit parts_.events->syncDebugInfoChanged();
    // A lost file ends its batch as an arrival would, so the next batch is still asked for.
    if (++batchReceived_ >= batchSize) {
        batchReceived_ = 0;
        if (batchRequested_ < requestedURLs_.size())
            requestNextBatch();
    }
    if (filesExpected_ > 0 && filesReceived_ < filesExpected_)
        return;
    // What did arrive is still imported.
    if (filesReceived_ > 0)
        finishTransfer(lastStagedFile_);
    finishReceiving();
}

void MultipeerFileWorker::requestRefused(const Peer& peer)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Ends the transfer without finishTransfer, so no import is confirmed and no pushImported is
    // sent.
    if (filesExpected_ > 0 && isTrustedSender(peer))
        finishReceiving();
}

void MultipeerFileWorker::finishTransfer(const std::optional<QString>& lastFile)
{
    if (cancelPromptShown_) {
        cancelPromptShown_ = false;
        if (const std::shared_ptr<BouncerPrompts> prompts = parts_.prompts.lock())
            prompts->dismiss(cancelImportTitle());
    }
    if (!parts_.importer)
        return;
    // Streamed files were handed over one by one already, so only the end is marked here. The
    // exchange empties syncPushSender_, so the device is told once.
    if (skipsConfirmation_) {
        parts_.importer->finishStreamingImportIfIdle();
        if (syncPushSender_)
            send(MessageKind::pushImported, std::nullopt, *std::exchange(syncPushSender_, std::nullopt));
        return;
    }
    // Any staged file gives the folder: /staging/a.mp3 gives /staging. When none arrived there is
    // nothing to confirm.
    if (lastFile)
        parts_.importer->confirmImport(QFileInfo(*lastFile).absolutePath());
}

// Ends a transfer, whatever its result. Observers are told first, while the counters still stand.
// A new field that belongs to one transfer must be reset here, or it leaks into the next; the
// per-file progress entries are left in place.
void MultipeerFileWorker::finishReceiving()
{
    TOLVA_ASSERT_MAIN_THREAD();
    stopTimers();
    awake_.reset();
    if (observers_.stopped)
        observers_.stopped();
    emit parts_.events->receivingFilesStopped();
    emit parts_.events->syncDebugInfoChanged();
    progress_.clearOverall();
    requestedURLs_.clear();
    requestedPeer_.reset();
    batchRequested_ = batchReceived_ = filesExpected_ = filesStarted_ = filesReceived_ = 0;
    skipsConfirmation_ = false;
    syncPushSender_.reset();
    pushReceivePeer_.reset();
    streamingSourceKey_.reset();
    didFallBack_ = false;
    stallPromptShown_ = false;
    lastStagedFile_.reset();
    brokenFiles_.clear();
    // The next transfer asks for an address again: a server's token is new each run.
    downloadURL_.reset();
    updateSenders();
}

void MultipeerFileWorker::receivingDidStart()
{
    if (observers_.started)
        observers_.started();
    emit parts_.events->receivingFilesStarted();
    if (!awake_ && parts_.keepAwake)
        awake_ = parts_.keepAwake();
    // Ends the watchdog set when the request went out, since watchForStall keeps a running one;
    // both timers then start afresh.
    stopTimers();
    lastFileReceived_ = now();
    // Progress is told at the pace a screen redraws, only while files come.
    progressTimer_ = std::make_unique<QTimer>();
    progressTimer_->setInterval(std::chrono::milliseconds(100));
    // The timer is its own context and is owned by this worker, so the callback cannot run after
    // either is gone.
    QObject::connect(progressTimer_.get(), &QTimer::timeout, progressTimer_.get(), [this] {
        const double fraction = progress_.overallFraction();
        if (observers_.progress)
            observers_.progress(fraction);
        emit parts_.events->receivingFilesProgressed(fraction);
    });
    progressTimer_->start();
    watchForStall();
}

void MultipeerFileWorker::watchForStall()
{
    // A watchdog already running keeps its reference time, so adding files does not postpone it.
    if (watchdogTimer_)
        return;
    lastFileReceived_ = now();
    watchdogTimer_ = std::make_unique<QTimer>();
    watchdogTimer_->setInterval(parts_.watchdogEvery);
    watchdogTimer_->setTimerType(Qt::VeryCoarseTimer);
    QObject::connect(watchdogTimer_.get(), &QTimer::timeout, watchdogTimer_.get(), [this] { checkForStall(); });
    watchdogTimer_->start();
}

void MultipeerFileWorker::stopTimers()
{
    progressTimer_.reset();
    watchdogTimer_.reset();
    lastFileReceived_.reset();
}

// Moves the transfer from the downloader to the session. didFallBack_ stays set until
// finishReceiving, so further unreachable reports from the same batch do nothing and added files
// use the session too.
void MultipeerFileWorker::fallBackToSessionTransfer(bool tell)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (didFallBack_)
        return;
    didFallBack_ = true;
    // Taken aside first: the counters must be zero when beginReceiving runs, so that expectFiles
    // starts a new whole.
    const QList<QUrl> files = std::exchange(requestedURLs_, {});
    const std::optional<Peer> peer = std::exchange(requestedPeer_, std::nullopt);
    progress_.clearOverall();
    progress_.fileProgress.clear();
    batchRequested_ = batchReceived_ = filesExpected_ = filesStarted_ = filesReceived_ = 0;
    // With no progress timer and no started file, the first session file runs receivingDidStart
    // again; the awake hold is kept.
    stopTimers();
    if (!peer || files.isEmpty())
        return updateSenders();
    requestedURLs_ = files;
    requestedPeer_ = peer;
    updateSenders();
    beginReceiving(files);
    watchForStall();
    QStringList items;
    for (const QUrl& url : files)
        items.push_back(url.toString(QUrl::FullyEncoded));
    send(MessageKind::downloadRequest, encodeList(items), *peer);
    // The whole list went out in one message, so no batch is left to ask for.
    batchRequested_ = static_cast<int>(files.size());
    if (!tell)
        return;
    AlertDefinition notice;
    notice.title = QStringLiteral("Multipeer.TransferFallback.Title");
    notice.message = QStringLiteral("Multipeer.TransferFallback.Message");
    notice.primaryTitle = QStringLiteral("OK");
    notice.cancelTitle.clear();
    present(std::move(notice));
}

bool MultipeerFileWorker::acceptPush(const QStringList& names, const Peer& peer, bool fromSync)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Confirmation is one flag for the whole transfer, so a push cannot join one the user still
    // has to confirm; it is refused before anything changes.
    if (filesExpected_ > 0 && !skipsConfirmation_)
        return false;
    skipsConfirmation_ = true;
    pushReceivePeer_ = peer;
    if (fromSync)
        syncPushSender_ = peer;
    updateSenders();
    expectFiles(names);
    return true;
}

} // namespace Tolva::Multipeer
