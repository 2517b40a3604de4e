#pragma once

#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace Tolva::Multipeer {

// The lower-cased names of the built-in lists, in the interface's language, which are never synchronised
// as playlists. Built once.
const QSet<QString>& builtInListNames();
// Whether a playlist of that title is left out of synchronisation.
bool isBuiltInListName(const QString& title);

// What the sync debug header shows of the synchroniser and the file transfer; built on demand on the main
// thread.
struct SyncDebugInfo {
    bool isConnected = false;
    std::optional<QString> peerDisplayName;
    std::optional<QString> peerFingerprint; // the device it is about
    std::optional<QString> peerUUID;
    QString sessionState;
    std::optional<QUuid> sessionID; // its browsing session with this device
    std::optional<QUrl> downloadURL; // its file server, while it offers one
    bool canUseDownloader = false;
    int filesExpected = 0;
    int filesReceived = 0;
    int batchSize = 0;
    int activeFileProgressCount = 0;
    std::optional<double> overallFractionCompleted;
    std::optional<QString> lastSyncStatus;
    QString currentPhase;
    std::optional<QString> phaseDetail;
    // The songs both libraries held after the last sync with it, from its profile.
    std::optional<qint64> baselineSongCount;
};

} // namespace Tolva::Multipeer
