#pragma once

#include "TolvaKernel/Watch/WatchSyncMessages.h"
#include "WatchTransfer/Link/WatchSessionLink.h"
#include "WatchTransfer/Sync/WatchSyncEvaluation.h"
#include "WatchTransfer/Sync/WatchSyncSelection.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

namespace Tolva {

class LibraryDatabase;

// The program's end of watch sync. Each status from the watch starts an evaluation pass (on its own
// queue, one at a time, a burst of statuses coalesced into one more pass); the result is delivered on
// the main thread: the delta (a message, or a file past 50,000 bytes; never the same twice in a row),
// then the missing audio, staged one song at a time on a worker and handed to the link. All state
// belongs to the main thread.
class WatchSyncCoordinator final : public QObject, public WatchSessionLinkDelegate {
public:
    static constexpr const char* lastContactKey = "watchSyncLastContact";

    // Becomes the link's delegate; does not activate it. `musicFolder` answers where songs' files may
    // be read from (the library's music folder).
    WatchSyncCoordinator(std::shared_ptr<WatchSessionLink> link, LibraryDatabase& database, QString stagingDirectory,
                         std::function<QString()> musicFolder, std::optional<WatchSyncSelection> selection = {});
    // Stops a running conversion and waits for the workers.
    ~WatchSyncCoordinator() override;

    const WatchSyncSelection& selection() const { return selection_; }
    // A different selection is stored, stops a running conversion and, once the watch has reported,
    // starts a pass.
    void setSelection(const WatchSyncSelection& selection);
    // A pass against the last status, when there is one.
    void reevaluate();
    static std::optional<QDateTime> lastContactDate();

    int evaluationPassCount() const { return evaluationPassCount_; }
    const std::optional<QByteArray>& lastSentDelta() const { return lastSentDelta_; }
    const std::optional<WatchSyncStatus>& lastStatus() const { return lastStatus_; }
    bool isIdle() const { return !isEvaluating_ && !isStaging_ && pendingStages_.empty(); }

    void linkDidActivate(WatchSessionLink& link) override;
    void linkDidReceive(WatchSessionLink& link, const QByteArray& data) override;
    void linkDidReceiveFile(WatchSessionLink& link, const QString& path,
                            const std::optional<QVariantMap>& metadata) override;
    void linkDidFinishTransfer(WatchSessionLink& link, const std::optional<QString>& filename,
                               const std::optional<WatchLinkError>& error) override;
    void linkDidFailToSendData(WatchSessionLink& link) override;

private:
    struct StageResult {
        SongRecord song;
        std::optional<QString> path;
        QString wireFilename;
    };

    void requestEvaluation(const WatchSyncStatus& status);
    void finishEvaluation(std::optional<WatchSyncEvaluation::Evaluation> evaluation);
    void apply(const WatchSyncEvaluation::Evaluation& evaluation);
    bool sendDeltaAsFile(const QByteArray& delta, const QString& revision);
    void stageNext();
    void finishStaging(const StageResult& result);
    void sweepStagingDirectory();
    template <class Work>
    void onMain(Work work);

    std::shared_ptr<WatchSessionLink> link_;
    LibraryDatabase& database_;
    QString stagingDirectory_;
    std::function<QString()> musicFolder_;
    WatchSyncSelection selection_;
    std::optional<WatchSyncStatus> lastStatus_;
    QSet<QString> inFlightSongIDs_;
    QHash<QString, QString> songIDsByWireFilename_;
    QHash<QString, QString> stagedPathsByWireFilename_;
    std::deque<SongRecord> pendingStages_;
    bool isStaging_ = false;
    bool isEvaluating_ = false;
    std::optional<WatchSyncStatus> pendingEvaluationStatus_;
    int evaluationPassCount_ = 0;
    std::optional<QByteArray> lastSentDelta_;
    // Read on the main thread only; false once the coordinator is going, so late results are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<std::atomic<bool>> cancelStaging_ = std::make_shared<std::atomic<bool>>(false);
    // Declared last: destroyed first, each finishing what it runs before the rest goes.
    VeskKitCore::SerialQueue stagingQueue_{QStringLiteral("tolva.watch.staging")};
    VeskKitCore::SerialQueue evaluationQueue_{QStringLiteral("tolva.watch.evaluation")};
};

} // namespace Tolva
