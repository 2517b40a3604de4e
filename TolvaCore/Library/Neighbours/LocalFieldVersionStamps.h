#pragma once

#include "TolvaCore/Library/Changes/LibraryEventPoster.h"
#include "TolvaCore/Library/Neighbours/FlagCloudSyncing.h"

#include <QHash>
#include <QPair>

namespace Tolva {

class LibraryMirror;

// Keeps, in the library's own database, when each flag or tag of a song was last changed and on which
// machine, so that a subscription never deletes a song the user edited and other machines can merge.
// Pushing tells whoever mirrors the flags (the library's `flagsEdited`). Main thread; the stamp is written on the
// database queue, a failure reported like any other write of the library.
class LocalFieldVersionStamps final : public FlagCloudSyncing {
public:
    LocalFieldVersionStamps(LibraryMirror& mirror, LibraryEventPoster events) : mirror_(mirror), events_(std::move(events)) {}

    void schedulePush() override;
    void stampFieldVersion(const QStringList& fields, const QString& songID) override;
    void expectReceivedValue(const QString& songID, const QString& field, const QDateTime& at, const QString& device) override;

private:
    struct Stamp {
        QDateTime at;
        QString device;
    };
    LibraryMirror& mirror_;
    const LibraryEventPoster events_;
    QHash<QPair<QString, QString>, Stamp> received_; // (song, field): main thread
};

} // namespace Tolva
