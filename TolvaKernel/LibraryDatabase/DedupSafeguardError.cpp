/*
 * Builds the two refusals of duplicate removal, each through its own factory, and words the
 * console line from the code and counts the error carries.
 */
#include "TolvaKernel/LibraryDatabase/DedupSafeguardError.h"

namespace Tolva {

DedupSafeguardError::DedupSafeguardError(DedupSafeguardErrorCode code, const QString& message, int staleCount,
                                         int totalFileBased)
    : ErrorOf(code, message), staleCount_(staleCount), totalFileBased_(totalFileBased)
{
}

DedupSafeguardError DedupSafeguardError::massStaleAborted(int staleCount, int totalFileBased)
{
    return DedupSafeguardError(DedupSafeguardErrorCode::massStaleAborted,
                               QStringLiteral("%1 of %2 file-based songs are stale without a live twin")
                                   .arg(staleCount)
                                   .arg(totalFileBased),
                               staleCount, totalFileBased);
}

// Both counts are zero because the folder is checked before songs are counted; safeguardLine()
// goes by the code, so the zeros never reach the console.
DedupSafeguardError DedupSafeguardError::musicFolderUnavailable()
{
    return DedupSafeguardError(DedupSafeguardErrorCode::musicFolderUnavailable,
                               QStringLiteral("the music folder is unknown, missing or unreadable"), 0, 0);
}

QString DedupSafeguardError::safeguardLine() const
{
    if (code() == DedupSafeguardErrorCode::musicFolderUnavailable)
        return QStringLiteral("SAFEGUARD: Dedup refused: the music folder is missing or unreadable");
    // Shows the counts as they were given: 40 stale songs without a twin among 100 read as
    // "40/100".
    return QStringLiteral("SAFEGUARD: Dedup refused to remove %1/%2 file-based songs (likely a transient state)")
        .arg(staleCount_)
        .arg(totalFileBased_);
}

} // namespace Tolva
