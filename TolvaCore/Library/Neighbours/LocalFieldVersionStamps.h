#pragma once

#include "TolvaCore/Library/Neighbours/FlagCloudSyncing.h"

namespace Tolva {

class LibraryMirror;

// Keeps, in the library's own database, when each flag or tag of a song was last changed and on which
// machine, so that a subscription never deletes a song the user edited and other machines can merge.
// Pushing tells whoever mirrors the flags (flagsEdited). Main thread; the stamp is written on the
// database queue, a failure reported like any other write of the library.
class LocalFieldVersionStamps final : public FlagCloudSyncing {
public:
    explicit LocalFieldVersionStamps(LibraryMirror& mirror) : mirror_(mirror) {}

    void schedulePush() override;
    void stampFieldVersion(const QStringList& fields, const QString& songID) override;

private:
    LibraryMirror& mirror_;
};

} // namespace Tolva
