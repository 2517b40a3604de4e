#pragma once

#include "TolvaCore/Nearby/Transport/PeerLinks.h"

#include <QFile>

#include <functional>

namespace Tolva::Multipeer {

// One file as resource frames, read a chunk at a time as the session has room: a start with its name and
// size, its bytes, and an end saying whether it was read whole. `done` learns whether every frame was
// handed to the session and the file read whole. The file is opened only when its turn comes and closed
// at its end, so many files waiting to go hold no descriptors. Used by one thread at a time: the transport
// thread, or the bulk connection's thread that took it.
class FileStream final : public Nearby::OutgoingStream {
public:
    // None when the file is not there to be read.
    static std::shared_ptr<FileStream> open(const QString& path, const QString& name, quint64 id,
                                            std::function<void(bool sent)> done);

    std::optional<QByteArray> next() override;
    void finished(bool handedOver) override;

private:
    FileStream(QString path, quint64 size, QString name, quint64 id, std::function<void(bool)> done);

    QFile file_;
    QString name_;
    quint64 id_;
    std::function<void(bool)> done_;
    bool begun_ = false;
    bool opened_ = false;
    bool ended_ = false;
    bool whole_ = false;
    quint64 sent_ = 0;
    quint64 size_ = 0;
};

} // namespace Tolva::Multipeer
