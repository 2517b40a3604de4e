#pragma once

#include "TolvaCore/Nearby/Transport/PeerLinks.h"

#include <QFile>

#include <functional>

namespace Tolva::Multipeer {

// One file as resource frames, read a chunk at a time as the session has room: a start with its name and
// size, its bytes, and an end saying whether it was read whole. `done` learns whether every frame was
// handed to the session and the file read whole. Transport thread.
class FileStream final : public Nearby::OutgoingStream {
public:
    // None when the file cannot be opened.
    static std::shared_ptr<FileStream> open(const QString& path, const QString& name, quint64 id,
                                            std::function<void(bool sent)> done);

    std::optional<QByteArray> next() override;
    void finished(bool handedOver) override;

private:
    FileStream(std::unique_ptr<QFile> file, QString name, quint64 id, std::function<void(bool)> done);

    std::unique_ptr<QFile> file_;
    QString name_;
    quint64 id_;
    std::function<void(bool)> done_;
    bool begun_ = false;
    bool ended_ = false;
    bool whole_ = false;
    quint64 sent_ = 0;
    quint64 size_ = 0;
};

} // namespace Tolva::Multipeer
