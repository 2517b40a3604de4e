#pragma once

#include "TolvaCore/Nearby/Trust/BouncerPorts.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace Tolva::Multipeer {

// How files reach a device over its session, and which devices' files are taken. Any thread.
class FileCourier : public PeerMessenger {
public:
    virtual void sendResource(const QString& path, const QString& name, const Peer& peer,
                              std::function<void(bool sent)> done) = 0;
    virtual void acceptFilesFrom(QSet<QString> fingerprints) = 0;
};

// Where received files go once they are in the staging folder. Main thread.
class ReceivedFilesImporter {
public:
    virtual ~ReceivedFilesImporter() = default;
    // One file of a streamed transfer, imported as it arrives.
    virtual void importReceivedFile(const QString& path, const std::optional<QString>& sourceKey) = 0;
    virtual void finishStreamingImportIfIdle() = 0;
    // The staging folder's files, imported once the user confirmed them.
    virtual void confirmImport(const QString& stagingFolder) = 0;
    // Empties the staging folders.
    virtual void discardStaging() = 0;
};

// No song file is larger: a device announcing or sending more is cut off, so it cannot fill the disk.
inline constexpr quint64 maximumReceivedFileSize = quint64(16) * 1024 * 1024 * 1024;

// The device stays awake while a hold lives.
using KeepAwakeHold = std::shared_ptr<void>;

// The name a file travels and is shown under: its URL's last path component, percent-decoded.
QString transferName(const QUrl& url);

} // namespace Tolva::Multipeer
