#pragma once

#include "VeskKitCore/Error.h"

namespace Tolva {

enum class DedupSafeguardErrorCode {
    massStaleAborted,       // too many stale songs have no live twin: likely a folder that is not reachable now
    musicFolderUnavailable, // the music folder is unknown, missing or unreadable, so no file can be judged
};

// The refusal of the duplicate removal; nothing was written.
class DedupSafeguardError : public VeskKitCore::ErrorOf<DedupSafeguardErrorCode> {
public:
    static DedupSafeguardError massStaleAborted(int staleCount, int totalFileBased);
    static DedupSafeguardError musicFolderUnavailable();

    // Stale songs without a live twin, and the file-based songs considered (0 for an unavailable folder).
    int staleCount() const { return staleCount_; }
    int totalFileBased() const { return totalFileBased_; }

    // The console line that announces the refusal, beginning "SAFEGUARD:".
    QString safeguardLine() const;

private:
    DedupSafeguardError(DedupSafeguardErrorCode code, const QString& message, int staleCount, int totalFileBased);

    int staleCount_;
    int totalFileBased_;
};

} // namespace Tolva
