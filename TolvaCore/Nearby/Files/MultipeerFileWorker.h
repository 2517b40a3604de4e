#pragma once

#include "TolvaCore/Nearby/Files/DownloadProgressModel.h"
#include "TolvaCore/Nearby/Files/FilePorts.h"
#include "TolvaCore/Nearby/Files/MultipeerFileDownloader.h"
#include "TolvaCore/Nearby/NearbyEvents.h"

#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace Tolva::Multipeer {

// The receiving side of file transfers: files asked of a device in batches of four, over its file server
// when it has one and over the session otherwise, and pushes accepted from a device. Files land in the
// staging folder under names of their own; each file that arrives, or that its sender reports lost, counts
// once, and when the last one is in, the files go to the importer (streamed transfers one by one as they
// come). Only the device asked, or the one whose push was accepted, may deliver. A transfer that makes no
// progress for 30 seconds, counted from the request until a file comes, asks the user, one question at a
// time, whether to wait, import what came or cancel. The device stays awake while files are received and
// sleeps again however the transfer ends.
// Main thread (asserted).
class MultipeerFileWorker : public std::enable_shared_from_this<MultipeerFileWorker> {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr int batchSize = 4;
    static constexpr std::chrono::seconds stallThreshold{30};
    static constexpr std::chrono::seconds watchdogInterval{10};

    struct Parts {
        std::weak_ptr<FileCourier> courier;
        std::weak_ptr<BouncerPrompts> prompts;
        std::shared_ptr<ReceivedFilesImporter> importer;
        std::function<KeepAwakeHold()> keepAwake;
        MultipeerFileDownloader::Folders folders;
        std::function<std::optional<Peer>()> browsedPeer;
        Clock clock; // none: the steady clock
        // Where transfers and the debug counts are told; none: its own.
        std::shared_ptr<NearbyEvents> events;
        std::chrono::milliseconds watchdogEvery = std::chrono::seconds(10);
    };
    // What screens follow: a transfer being prepared, begun, its progress (0 to 1) and its end.
    struct Observers {
        std::function<void()> preparing;
        std::function<void()> started;
        std::function<void(double)> progress;
        std::function<void()> stopped;
    };

    static std::shared_ptr<MultipeerFileWorker> make(Parts parts);
    ~MultipeerFileWorker();

    void setObservers(Observers observers) { observers_ = std::move(observers); }
    NearbyEvents& events() const { return *parts_.events; }

    // Files of a device's library. With a device given the transfer streams (each file imported as it
    // comes); without one the browsed device is asked and the files are imported after the user
    // confirmed them. A file already asked for in this transfer asks the user first.
    void requestFiles(const QList<QUrl>& files, const std::optional<Peer>& peer = std::nullopt);
    // The device's answer to downloadURLRequest: its server's address, or none ("nil").
    void adoptDownloadURL(const std::optional<QString>& argument);
    void resourceStarted(const Peer& peer, const QString& name, quint64 size);
    void resourceProgressed(const Peer& peer, const QString& name, quint64 received, quint64 size);
    void resourceFinished(const Peer& peer, const QString& name, const std::optional<QString>& path);
    // The sender could not send the named file: it is no longer expected.
    void transferFailed(const Peer& peer, const QString& name);
    // The sender refused the request: the transfer ends without an import.
    void requestRefused(const Peer& peer);
    // The rest of the transfer comes over the session, asked for at once; `tell` shows the user a notice
    // (a server that could not be reached; a device without a server running is no news).
    void fallBackToSessionTransfer(bool tell = true);
    void finishReceiving();

    // A device offers files: false while a transfer that ends in the import confirmation runs.
    bool acceptPush(const QStringList& names, const Peer& peer, bool fromSync);
    void setStreamingSourceKey(std::optional<QString> key) { streamingSourceKey_ = std::move(key); }

    // The stall check the watchdog runs.
    void checkForStall();
    void cancelReceive(bool partial);
    // Who ends a transfer early: its device going is told to the user, the user's own cancel is not.
    enum class Ending { deviceLeft, userCancelled };
    // The user cancels, or the device asked disconnected: with nothing received the transfer just ends,
    // else the user chooses to discard, import or keep waiting.
    void offerCancelImport(Ending ending = Ending::deviceLeft);
    // The browsed device is gone: every transfer ends; files that came whole and wait for the import
    // confirmation are the user's to import or discard. Answers whether a file had arrived.
    bool abortTransfers();

    const DownloadProgressModel& progressModel() const { return progress_; }
    int filesExpected() const { return filesExpected_; }
    int filesReceived() const { return filesReceived_; }
    const std::optional<Peer>& requestedPeer() const { return requestedPeer_; }
    // The asked device's file server, while it offers one.
    const std::optional<QUrl>& downloadURL() const { return downloadURL_; }
    bool isStallPromptShown() const { return stallPromptShown_; }

private:
    explicit MultipeerFileWorker(Parts parts);
    void submitRequest(const QList<QUrl>& files, const Peer& peer);
    void requestNextBatch();
    void downloadURLDidChange();
    void beginReceiving(const QList<QUrl>& files);
    void expectFiles(const QStringList& names);
    void fileArrived(const std::optional<QString>& path);
    void fileDownloaded(const QString& path);
    void finishTransfer(const std::optional<QString>& lastFile);
    void receivingDidStart();
    // Starts the stall clock unless it runs: from the request on, not only from the first file.
    void watchForStall();
    void stopTimers();
    void presentStallPrompt();
    // A notice naming the device asked and the files of the transfer that did not arrive, if any.
    void tellNotArrived();
    // A notice naming the files of the transfer that began but did not arrive whole, if any.
    void tellBroken();
    void askAboutArrived(const QString& deviceName, const QString& stagingFolder);
    void updateSenders();
    bool isTrustedSender(const Peer& peer) const;
    std::chrono::steady_clock::time_point now() const;
    void present(AlertDefinition alert);
    static const QString& cancelImportTitle();
    void send(MessageKind kind, const std::optional<QString>& argument, const Peer& peer);
    std::function<void()> action(std::function<void(MultipeerFileWorker&)> work);

    Parts parts_;
    Observers observers_;
    DownloadProgressModel progress_;
    MultipeerFileDownloader downloader_;
    std::optional<QUrl> downloadURL_;
    std::optional<Peer> syncPushSender_;
    std::optional<Peer> pushReceivePeer_;
    std::optional<QString> streamingSourceKey_;
    int filesExpected_ = 0;
    int filesStarted_ = 0;
    int filesReceived_ = 0;
    std::unique_ptr<QTimer> progressTimer_;
    std::unique_ptr<QTimer> watchdogTimer_;
    std::optional<std::chrono::steady_clock::time_point> lastFileReceived_;
    QList<QUrl> requestedURLs_;
    std::optional<Peer> requestedPeer_;
    int batchRequested_ = 0;
    int batchReceived_ = 0;
    bool skipsConfirmation_ = false;
    bool cancelPromptShown_ = false;
    bool stallPromptShown_ = false;
    bool didFallBack_ = false;
    std::optional<QString> lastStagedFile_;
    QStringList brokenFiles_; // sent names of files that ended without arriving whole
    KeepAwakeHold awake_;
};

} // namespace Tolva::Multipeer
