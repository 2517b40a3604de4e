#pragma once

#include "TolvaCore/Nearby/Files/FilePorts.h"
#include "TolvaCore/Nearby/Messages/ResourceFrames.h"
#include "TolvaCore/Nearby/Trust/Multipeer.h"

#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Tolva::FileServer {
class StagedUpload;
}

namespace Tolva::Multipeer {

// Files that devices send over their sessions, written into the staging folder as their chunks come:
// each under a partial name, then put in place under its sent name reduced to one safe component and
// made unique, so nothing in staging is replaced. Only the devices this side expects files from may
// send; anything else is dropped unread. A file is kept only when its sender said it was whole and
// exactly its announced size arrived. Transport thread only.
class ResourceInbox {
public:
    // A sender may have this many files open at once; more are refused.
    static constexpr int openFilesPerSender = 16;
    // Progress is told after this many bytes, and at the end.
    static constexpr quint64 progressStep = 4 * 1024 * 1024;

    struct Events {
        std::function<void(const Peer&, const QString& name, quint64 size)> started;
        std::function<void(const Peer&, const QString& name, quint64 received, quint64 size)> progressed;
        // The file in staging, or none when it did not arrive whole.
        std::function<void(const Peer&, const QString& name, const std::optional<QString>& path)> finished;
    };

    // Files announced larger than `maximumFileSize` are refused unread.
    ResourceInbox(std::function<std::optional<QString>()> stagingFolder, Events events, quint64 maximumFileSize = maximumReceivedFileSize);
    ~ResourceInbox();

    void setSenders(QSet<QString> fingerprints);
    void receive(const Peer& peer, const ResourceFrame& frame);
    // The device's session ended: what it was sending is removed and reported as not arrived.
    void peerGone(const Peer& peer);

private:
    struct Incoming;
    using Key = std::pair<QString, quint64>; // fingerprint, the sender's number

    void start(const Peer& peer, const ResourceStart& start);
    void chunk(const Peer& peer, const ResourceChunk& chunk);
    void end(const Peer& peer, const ResourceEnd& end);
    void fail(const Peer& peer, std::map<Key, Incoming>::iterator found);

    std::function<std::optional<QString>()> stagingFolder_;
    Events events_;
    quint64 maximumFileSize_;
    QSet<QString> senders_;
    std::map<Key, Incoming> incoming_;
};

} // namespace Tolva::Multipeer
