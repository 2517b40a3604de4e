// The ways a transfer ends early: the stall check and its question, cancelling, the question when the
// device asked goes away, and dropping everything when the browsed device is lost.
#include "TolvaCore/Nearby/Files/MultipeerFileWorker.h"

#include "TolvaCore/Foundation/Notices.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QFileInfo>

#include <algorithm>

namespace Tolva::Multipeer {

// Ends transfers that do not run to completion, either after asking the user or at once. The
// questions change nothing by themselves: the work sits in their button actions, so files may go
// on arriving while one is on screen. The stall and cancel questions each keep a flag against
// being asked twice, which each of their buttons has to clear. Both cancelReceive and
// abortTransfers close with finishReceiving, and the notices read the progress entries and
// requested files, so they have to be posted before those are cleared.
const QString& MultipeerFileWorker::cancelImportTitle()
{
    static const QString title = QStringLiteral("Multipeer.Files.CancelImport.Title");
    return title;
}

void MultipeerFileWorker::checkForStall()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // No question when nothing is expected, all expected files are in, the stall clock is not
    // running or the question is already up.
    if (filesExpected_ <= 0 || filesReceived_ >= filesExpected_ || !lastFileReceived_ || stallPromptShown_)
        return;
    // Strictly more: at exactly 30 seconds it still waits, so with checks 10 seconds apart the
    // question may come only near 40.
    if (now() - *lastFileReceived_ > stallThreshold)
        presentStallPrompt();
}

void MultipeerFileWorker::presentStallPrompt()
{
    stallPromptShown_ = true;
    AlertDefinition alert;
    alert.title = QStringLiteral("Multipeer.Files.Stalled.Title");
    alert.message = QStringLiteral("Multipeer.Files.Stalled.Message");
    // The counts are those at the moment of asking; they do not follow files that arrive later.
    alert.messageArguments = {QString::number(filesReceived_), QString::number(filesExpected_)};
    alert.primaryTitle = QStringLiteral("Multipeer.Files.Stalled.Wait");
    alert.primaryActions = action([](MultipeerFileWorker& self) {
        self.stallPromptShown_ = false;
        // Waiting restarts the clock, giving another full 30 seconds. A clock that stopped while
        // the question was up stays stopped.
        if (self.lastFileReceived_)
            self.lastFileReceived_ = self.now();
    });
    alert.otherButtons.push_back({QStringLiteral("Multipeer.Files.Stalled.ImportPartial"), action([](MultipeerFileWorker& self) {
                                      self.stallPromptShown_ = false;
                                      self.cancelReceive(true);
                                  })});
    alert.cancelTitle = QStringLiteral("Multipeer.Files.Stalled.Cancel");
    alert.cancelActions = action([](MultipeerFileWorker& self) {
        self.stallPromptShown_ = false;
        self.cancelReceive(false);
    });
    present(std::move(alert));
}

// With `partial` the entries of complete files stay, otherwise those of all requested files go.
// Say a is complete, b half done and c not begun: partial removes only b, a full cancel removes a
// and b. Entries of files that were not requested are left alone.
void MultipeerFileWorker::cancelReceive(bool partial)
{
    TOLVA_ASSERT_MAIN_THREAD();
    for (const QUrl& url : requestedURLs_) {
        const QString name = transferName(url);
        const auto found = progress_.fileProgress.constFind(name);
        if (found != progress_.fileProgress.constEnd() && (!partial || !found->isComplete()))
            progress_.fileProgress.remove(name);
    }
    // Importing what came hands it to the import confirmation (streamed files are in already).
    if (partial && filesReceived_ > 0)
        finishTransfer(lastStagedFile_);
    // Also reached when a partial import was chosen but no file had come: the transfer then ends
    // without an import.
    finishReceiving();
}

// Missing means no progress entry or an incomplete one. Entries are found by transfer name, while
// the user is shown the file name from the URL. Without an asked device there is no notice.
void MultipeerFileWorker::tellNotArrived()
{
    if (!requestedPeer_)
        return;
    QStringList missing;
    for (const QUrl& url : requestedURLs_) {
        const auto found = progress_.fileProgress.constFind(transferName(url));
        if (found == progress_.fileProgress.constEnd() || !found->isComplete())
            missing << url.fileName();
    }
    if (missing.isEmpty())
        return;
    // A partial file is never imported: the user learns which files to ask for again, and from whom.
    Notices::post({Notice::Kind::importIncomplete, QStringLiteral("Files did not arrive"),
                   QStringLiteral("%1 went away before sending %2. Nothing of it was added to the library.")
                       .arg(requestedPeer_->displayName, missing.join(QStringLiteral(", ")))});
}

void MultipeerFileWorker::tellBroken()
{
    // The device asked comes first; for an accepted push it is the sender.
    const std::optional<Peer>& from = requestedPeer_ ? requestedPeer_ : pushReceivePeer_;
    if (brokenFiles_.isEmpty() || !from)
        return;
    QStringList names;
    for (const QString& name : std::as_const(brokenFiles_)) {
        // Maps the sent name back to the file name the user knows; a name that matches no request
        // is shown as sent.
        const auto url = std::find_if(requestedURLs_.cbegin(), requestedURLs_.cend(),
                                      [&name](const QUrl& requested) { return transferName(requested) == name; });
        names << (url != requestedURLs_.cend() ? url->fileName() : name);
    }
    // The rest of the transfer went in; these only began, and what came of them is gone.
    Notices::post({Notice::Kind::importIncomplete, QStringLiteral("Files did not arrive"),
                   QStringLiteral("%1 did not arrive whole from %2. Nothing of it was added to the library.")
                       .arg(names.join(QStringLiteral(", ")), from->displayName)});
}

void MultipeerFileWorker::offerCancelImport(Ending ending)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (filesReceived_ < 1) {
        // Before cancelReceive, which removes the entries the notice is worked out from.
        if (ending == Ending::deviceLeft)
            tellNotArrived();
        return cancelReceive(false);
    }
    // From here on `ending` no longer matters: both cases get the same question, and a repeated
    // call while it is up does nothing.
    if (cancelPromptShown_)
        return;
    cancelPromptShown_ = true;
    AlertDefinition alert;
    alert.title = cancelImportTitle();
    alert.message = QStringLiteral("Multipeer.Alert.Disconnected.Message.HasFiles");
    alert.primaryTitle = QStringLiteral("Multipeer.Files.CancelImport.Import");
    alert.primaryActions = action([](MultipeerFileWorker& self) {
        self.cancelPromptShown_ = false;
        self.cancelReceive(true);
    });
    alert.otherButtons.push_back({QStringLiteral("Multipeer.Files.CancelImport.Discard"), action([](MultipeerFileWorker& self) {
                                      self.cancelPromptShown_ = false;
                                      // Cancelling without a partial import does not pass the
                                      // staged files to finishTransfer, so they are discarded here
                                      // first.
                                      if (self.parts_.importer)
                                          self.parts_.importer->discardStaging();
                                      self.cancelReceive(false);
                                  })});
    alert.cancelTitle = QStringLiteral("Multipeer.Files.CancelImport.Keep");
    // The transfer simply goes on, and the question can be asked again.
    alert.cancelActions = action([](MultipeerFileWorker& self) { self.cancelPromptShown_ = false; });
    present(std::move(alert));
}

void MultipeerFileWorker::askAboutArrived(const QString& deviceName, const QString& stagingFolder)
{
    AlertDefinition alert;
    alert.title = QStringLiteral("Multipeer.Alert.Disconnected.Title");
    alert.message = QStringLiteral("Multipeer.Alert.Disconnected.Message.HasFiles");
    // Not tied to the device's fingerprint: the question is about files here and outlives the device.
    alert.displayName = deviceName;
    alert.primaryTitle = QStringLiteral("Multipeer.Alert.Disconnected.ImportFiles");
    // Holds the importer and folder themselves, not the worker, so the buttons still work after
    // the transfer's state is cleared or the worker is gone.
    alert.primaryActions = [importer = parts_.importer, stagingFolder] {
        if (importer)
            importer->confirmImport(stagingFolder);
    };
    alert.cancelTitle = QStringLiteral("Multipeer.Alert.Disconnected.Discard");
    alert.cancelActions = [importer = parts_.importer] {
        if (importer)
            importer->discardStaging();
    };
    present(std::move(alert));
}

bool MultipeerFileWorker::abortTransfers()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Read before finishReceiving, since the answer is about the transfer being ended.
    const bool hadFiles = filesReceived_ > 0;
    tellNotArrived();
    // Whole files waiting for the import confirmation are the user's: asked, never dropped. Streamed ones
    // are in the library already.
    if (hadFiles && !skipsConfirmation_ && lastStagedFile_ && requestedPeer_)
        askAboutArrived(requestedPeer_->displayName, QFileInfo(*lastStagedFile_).absolutePath());
    // Clears the entries of pushed files too, which cancelReceive would leave.
    progress_.fileProgress.clear();
    syncPushSender_.reset();
    pushReceivePeer_.reset();
    finishReceiving();
    return hadFiles;
}

} // namespace Tolva::Multipeer
