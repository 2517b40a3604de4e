#pragma once

#include "TolvaKernel/Watch/WatchSyncMessages.h"
#include "WatchTransfer/Link/WatchSessionLink.h"

#include "VeskKitCore/Notifications/ChangeSignal.h"

#include <QString>

#include <memory>
#include <optional>

namespace Tolva {

class LibraryDatabase;

// The watch end: applies each delta to the watch's own library database, lands received audio in the
// audio folder and answers with a status of what it holds. It alone writes the database and the folder.
// Main thread of the watch program (which has no windows, so its disk and database work waits nobody).
class WatchLibraryReceiver final : public WatchSessionLinkDelegate {
public:
    // Becomes the link's delegate; does not activate it or create the folder.
    WatchLibraryReceiver(std::shared_ptr<WatchSessionLink> link, LibraryDatabase& database, QString audioDirectory);
    ~WatchLibraryReceiver() override;
    WatchLibraryReceiver(const WatchLibraryReceiver&) = delete;
    WatchLibraryReceiver& operator=(const WatchLibraryReceiver&) = delete;

    // What the watch holds now: songs with a row and a file; none when the rows cannot be read.
    std::optional<WatchSyncStatus> makeStatus() const;
    const std::optional<QString>& lastSentRevision() const { return lastSentRevision_; }
    // Announced at once after a delta or a file changed the library database.
    VeskKitCore::ChangeSignal& libraryChanges() const { return *libraryChanges_; }

    void linkDidActivate(WatchSessionLink& link) override;
    void linkDidReceive(WatchSessionLink& link, const QByteArray& data) override;
    void linkDidReceiveFile(WatchSessionLink& link, const QString& path,
                            const std::optional<QVariantMap>& metadata) override;
    void linkDidFinishTransfer(WatchSessionLink& link, const std::optional<QString>& filename,
                               const std::optional<WatchLinkError>& error) override;
    void linkDidFailToSendData(WatchSessionLink& link) override;

private:
    void sendStatus(const WatchSyncStatus& status);
    void reportStatusIfChanged();
    void handleDeltaData(const QByteArray& bytes);
    void applyDelta(const WatchSyncDelta& delta);
    void sweepOrphanAudioFiles();
    void receiveFile(const QString& path, const std::optional<QVariantMap>& metadata);
    void landAudioFile(const QString& path, const QString& wireName);
    QString audioPath(const QString& name) const;

    std::shared_ptr<WatchSessionLink> link_;
    LibraryDatabase& database_;
    QString audioDirectory_;
    std::unique_ptr<VeskKitCore::ChangeSignal> libraryChanges_ = std::make_unique<VeskKitCore::ChangeSignal>();
    std::optional<QString> lastSentRevision_;
};

} // namespace Tolva
