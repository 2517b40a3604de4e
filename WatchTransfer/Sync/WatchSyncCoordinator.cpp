/*
 * Carries a watch's status through evaluation, staging and transfer, moving between the main
 * thread and two serial queues. A decoded status goes to requestEvaluation, whose result comes
 * back through onMain to finishEvaluation; apply then sends the delta and queues the missing
 * songs, which stageNext converts one by one until finishStaging hands each to the link.
 * linkDidFinishTransfer closes the round by deleting the staged file. A song's id stays in
 * inFlightSongIDs_ from queueing until its transfer ends, its staging fails or a pass drops it
 * from the queue, so that repeated passes do not stage it twice.
 */
#include "WatchTransfer/Sync/WatchSyncCoordinator.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/Watch/WatchSyncWire.h"
#include "TolvaKernel/Watch/WatchWireNames.h"
#include "WatchTransfer/Audio/WatchAudioTranscoder.h"
#include "WatchTransfer/Sync/WatchSourceFiles.h"
#include "WatchTransfer/WatchLog.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace Tolva {

namespace {

const VeskKitCore::Defaults::Key& lastContact()
{
    static const VeskKitCore::Defaults::Key key(QString::fromLatin1(WatchSyncCoordinator::lastContactKey));
    return key;
}

} // namespace

WatchSyncCoordinator::WatchSyncCoordinator(std::shared_ptr<WatchSessionLink> link, LibraryDatabase& database,
                                           QString stagingDirectory, std::function<QString()> musicFolder,
                                           std::optional<WatchSyncSelection> selection)
    : link_(std::move(link)), database_(database), stagingDirectory_(std::move(stagingDirectory)),
      musicFolder_(std::move(musicFolder)), selection_(selection.value_or(WatchSyncSelection::load()))
{
    link_->setDelegate(this);
    // What an earlier run staged and no transfer still needs, before any watch connects.
    sweepStagingDirectory();
}

WatchSyncCoordinator::~WatchSyncCoordinator()
{
    *alive_ = false;
    // Both flags are set before any member goes: the queues' destructors wait for running work,
    // which the cancel flag shortens, and what that work still posts finds alive_ false.
    cancelStaging_->store(true);
    // A delegate set by someone else since then stays in place.
    if (link_->delegate() == this)
        link_->setDelegate(nullptr);
}

// The flag is captured by its own shared pointer, so it can be read after the coordinator is gone.
// The check holds for the whole call only because the coordinator is destroyed on the main thread
// too. The work sits behind a pointer so that a mutable one can be called from a const lambda.
template <class Work>
void WatchSyncCoordinator::onMain(Work work)
{
    // From a worker: the coordinator may be gone by the time the main thread runs this. The main queue's
    // own hand-over, whose locks the sanitizers see.
    VeskKitCore::onMainQueue([alive = alive_, this, work = std::make_shared<Work>(std::move(work))] {
        if (*alive)
            (*work)();
    });
}

std::optional<QDateTime> WatchSyncCoordinator::lastContactDate()
{
    return VeskKitCore::Defaults::dateFor(lastContact());
}

void WatchSyncCoordinator::setSelection(const WatchSyncSelection& selection)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (selection == selection_)
        return;
    selection_ = selection;
    selection_.store();
    // What is being converted may no longer be wanted; a later pass queues it again if it is.
    cancelStaging_->store(true);
    // The pass copies selection_, so the new one must be in place by now. Before the first status
    // there is nothing to compare with, and the selection waits for it.
    if (lastStatus_)
        requestEvaluation(*lastStatus_);
}

void WatchSyncCoordinator::reevaluate()
{
    if (lastStatus_)
        requestEvaluation(*lastStatus_);
}

void WatchSyncCoordinator::linkDidActivate(WatchSessionLink&)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Makes the next pass send its delta even when it equals the one sent before this activation.
    lastSentDelta_.reset();
    sweepStagingDirectory();
}

void WatchSyncCoordinator::linkDidReceive(WatchSessionLink&, const QByteArray& data)
{
    TOLVA_ASSERT_MAIN_THREAD();
    WatchSyncStatus status;
    try {
        status = WatchSyncWire::decodeStatus(data);
    } catch (const WatchSyncWire::WireError& error) {
        qCInfo(watchLog) << "status dropped:" << error.message();
        return;
    }
    if (status.version != WatchSyncWire::currentVersion) {
        qCInfo(watchLog) << "status of version" << status.version << "dropped";
        return;
    }
    // Reached only by a status that decodes and has the current version; a dropped one changes
    // neither lastStatus_ nor the contact date.
    lastStatus_ = status;
    VeskKitCore::Defaults::setDate(QDateTime::currentDateTimeUtc(), lastContact());
    requestEvaluation(status);
}

void WatchSyncCoordinator::linkDidReceiveFile(WatchSessionLink&, const QString& path, const std::optional<QVariantMap>&)
{
    // The watch sends no files.
    QFile::remove(path);
}

void WatchSyncCoordinator::linkDidFailToSendData(WatchSessionLink&)
{
    // The delta did not arrive: the next pass must send it even though it is the same.
    lastSentDelta_.reset();
}

void WatchSyncCoordinator::requestEvaluation(const WatchSyncStatus& status)
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Only the newest waiting status is kept: if B and then C arrive while A is evaluated, C
    // replaces B and one more pass runs, not two.
    if (isEvaluating_) {
        pendingEvaluationStatus_ = status;
        return;
    }
    isEvaluating_ = true;
    // The worker gets copies of the ids and the selection, since the main thread may replace both
    // meanwhile. The database is used by reference and must outlive the coordinator.
    evaluationQueue_.async([this, haves = status.songIDs, selection = selection_] {
        TOLVA_ASSERT_ON(evaluationQueue_);
        auto evaluation = WatchSyncEvaluation::evaluate(database_, haves, selection);
        onMain([this, evaluation = std::move(evaluation)]() mutable { finishEvaluation(std::move(evaluation)); });
    });
}

void WatchSyncCoordinator::finishEvaluation(std::optional<WatchSyncEvaluation::Evaluation> evaluation)
{
    TOLVA_ASSERT_MAIN_THREAD();
    ++evaluationPassCount_;
    // Cleared before requestEvaluation below, which would otherwise just put the status back as
    // pending. A pass that came back empty applies nothing but still lets waiting work go on.
    isEvaluating_ = false;
    if (evaluation)
        apply(*evaluation);
    if (pendingEvaluationStatus_) {
        const WatchSyncStatus status = *pendingEvaluationStatus_;
        pendingEvaluationStatus_.reset();
        requestEvaluation(status);
        // No staging yet: the next pass may drop songs that this one queued.
        return;
    }
    stageNext();
}

void WatchSyncCoordinator::apply(const WatchSyncEvaluation::Evaluation& evaluation)
{
    // A waiting song that is no longer desired leaves the queue and the in-flight set together; if
    // its id stayed behind, no later pass would queue it again.
    for (auto it = pendingStages_.begin(); it != pendingStages_.end();) {
        if (evaluation.desiredIDs.contains(it->id)) {
            ++it;
        } else {
            inFlightSongIDs_.remove(it->id);
            it = pendingStages_.erase(it);
        }
    }
    // lastSentDelta_ changes only once the link has been given the delta, so a file that could not
    // be written is tried again by the next pass. Without a delta the audio below is still queued.
    if (evaluation.encodedDelta && lastSentDelta_ != evaluation.encodedDelta) {
        if (evaluation.encodedDelta->size() <= WatchSyncWire::liveMessageLimit) {
            link_->send(*evaluation.encodedDelta);
            lastSentDelta_ = evaluation.encodedDelta;
        } else if (sendDeltaAsFile(*evaluation.encodedDelta, evaluation.revision)) {
            lastSentDelta_ = evaluation.encodedDelta;
        }
    }
    // The list is named because both iterators must come from one container. It also covers
    // transfers the link kept from an earlier run, which inFlightSongIDs_ knows nothing of.
    const QStringList outstandingList = link_->outstandingTransferFilenames();
    const QSet<QString> outstanding(outstandingList.begin(), outstandingList.end());
    for (const SongRecord& song : evaluation.desired) {
        if (evaluation.haves.contains(song.id) || inFlightSongIDs_.contains(song.id) ||
            outstanding.contains(WatchWireNames::wireFilename(song.id)))
            continue;
        inFlightSongIDs_.insert(song.id);
        pendingStages_.push_back(song);
    }
}

// The name comes from the revision, which is made of the desired ids alone, so a delta with
// changed metadata but the same songs gets the same name. While such a file is on its way it is
// not overwritten; false leaves lastSentDelta_ as it was and a later pass tries again.
bool WatchSyncCoordinator::sendDeltaAsFile(const QByteArray& delta, const QString& revision)
{
    const QString name = WatchWireNames::deltaFilename(revision);
    if (link_->outstandingTransferFilenames().contains(name))
        return false;
    const QString path = QDir(stagingDirectory_).filePath(name);
    QSaveFile file(path);
    // The folder must exist before QSaveFile opens its temporary file there. The final name
    // appears only at commit, so it does not hold a half-written delta.
    if (!QDir().mkpath(stagingDirectory_) || !file.open(QIODevice::WriteOnly) || file.write(delta) != delta.size() ||
        !file.commit()) {
        qCWarning(watchLog) << "delta file not written:" << file.errorString();
        return false;
    }
    stagedPathsByWireFilename_.insert(name, path);
    link_->transferFile(path, WatchFileEnvelope{QString(), name, WatchFileEnvelope::Kind::delta}.metadata());
    return true;
}

void WatchSyncCoordinator::stageNext()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Both finishEvaluation and finishStaging call this; whichever ends last finds the flags clear
    // and starts the next song.
    if (isEvaluating_ || pendingEvaluationStatus_ || isStaging_ || pendingStages_.empty())
        return;
    isStaging_ = true;
    SongRecord song = pendingStages_.front();
    pendingStages_.pop_front();
    // One flag serves all stagings. It is cleared here, where none is running, so that an earlier
    // cancel does not stop this song.
    cancelStaging_->store(false);
    // musicFolder_ is called here, on the main thread; the worker sees only its answer.
    stagingQueue_.async([this, song = std::move(song), folder = stagingDirectory_, music = musicFolder_(),
                         cancel = cancelStaging_] {
        TOLVA_ASSERT_ON(stagingQueue_);
        // Starts without a path; an error thrown below leaves it so, which finishStaging takes as
        // failure.
        StageResult result{song, std::nullopt, QString()};
        try {
            const auto source = WatchSourceFiles::sourcePath(song, music);
            if (!source)
                throw WatchAudioTranscoder::Error(WatchAudioTranscoder::ErrorCode::sourceMissing,
                                                  QStringLiteral("no file inside the music folder"));
            const auto staged = WatchAudioTranscoder::stage(song, *source, folder, cancel.get());
            result.path = staged.path;
            result.wireFilename = staged.wireFilename;
        } catch (const WatchAudioTranscoder::Error& error) {
            qCInfo(watchLog) << "not staged:" << song.id << error.message();
        }
        onMain([this, result = std::move(result)] { finishStaging(result); });
    });
}

void WatchSyncCoordinator::finishStaging(const StageResult& result)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (result.path) {
        songIDsByWireFilename_.insert(result.wireFilename, result.song.id);
        stagedPathsByWireFilename_.insert(result.wireFilename, *result.path);
        link_->transferFile(*result.path,
                            WatchFileEnvelope{result.song.id, result.wireFilename, WatchFileEnvelope::Kind::audio}.metadata());
    } else {
        // Frees the song for a later pass to queue again; there is no retry of its own. After a
        // success the id stays until linkDidFinishTransfer.
        inFlightSongIDs_.remove(result.song.id);
    }
    isStaging_ = false;
    stageNext();
}

void WatchSyncCoordinator::linkDidFinishTransfer(WatchSessionLink&, const std::optional<QString>& filename,
                                                 const std::optional<WatchLinkError>& error)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!filename)
        return;
    if (const auto songID = songIDsByWireFilename_.take(*filename); !songID.isNull())
        inFlightSongIDs_.remove(songID);
    QString path = stagedPathsByWireFilename_.take(*filename);
    // The hash is empty at the start of a run, so the file of a transfer left from an earlier run
    // is found by its name instead.
    if (path.isNull() && WatchWireNames::isWireAudioName(*filename))
        path = QDir(stagingDirectory_).filePath(*filename);
    // Without a slash the name stays a direct entry of the staging folder; delta-a/../../b is not
    // followed.
    if (path.isNull() && filename->startsWith(QLatin1String("delta-")) && !filename->contains(QLatin1Char('/')))
        path = QDir(stagingDirectory_).filePath(*filename);
    if (!path.isNull())
        QFile::remove(path);
    // A failed delta is sent again by the next pass, but no pass is started here.
    if (error && filename->startsWith(QLatin1String("delta-")))
        lastSentDelta_.reset();
}

void WatchSyncCoordinator::sweepStagingDirectory()
{
    const QStringList outstandingList = link_->outstandingTransferFilenames();
    const QSet<QString> outstanding(outstandingList.begin(), outstandingList.end());
    const QDir folder(stagingDirectory_);
    // A running staging's file is not yet handed over: it is left alone, like those still on their way.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        // When no staging runs, a .part. file is left over from one that was cut short and goes as
        // well.
        if (!outstanding.contains(name) && !(isStaging_ && name.contains(QLatin1String(".part."))))
            QFile::remove(folder.filePath(name));
    }
}

} // namespace Tolva
