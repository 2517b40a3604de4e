/*
 * Decides whether songs missing after a scan may be removed, and carries the decision out.
 * removalDecision only weighs the counts, the state of the music folder and the user's request;
 * removalPermitted then prints the outcome and makes the backup where one is asked for. Callers
 * need both, in this order, before they drop songs.
 */
#include "TolvaCore/Library/Changes/RemovalSafeguard.h"

#include "TolvaKernel/LibraryDatabase/LibraryFilePaths.h"

#include "VeskKitCore/Console.h"

namespace Tolva {

namespace {

// Both the large-removal and the remove-everything rules apply only from this many songs on.
constexpr int safeguardMinimumCount = 11;

} // namespace

RemovalSafeguard::RemovalSafeguard(LibraryContext& context)
    : context_(context)
{
}

// Without a helper the answer is no, which leaves the stricter rule in force.
bool RemovalSafeguard::intentionalFolderChange() const
{
    const auto helper = context_.neighbours().updateHelper;
    return helper && helper->userRequests().intentionalFolderChange;
}

// The first rule that applies decides. The folder check comes first, so not even an intentional
// folder change gets past a missing folder.
LibraryRemovalDecision RemovalSafeguard::removalDecision(int fileBasedRemovals, int fileBasedTotal, int removals,
                                                       int total) const
{
    if (fileBasedRemovals > 0 && !LibraryFilePaths::availableMusicFolder())
        return RemovalDecision::refuse(
            QStringLiteral("Refusing to remove %1 file-based songs — the library folder is missing or unreadable")
                .arg(fileBasedRemovals));
    // Removing 11 of 11 file-based songs is caught here; 10 of 10 is below the minimum and goes on
    // to the next rule.
    if (fileBasedTotal >= safeguardMinimumCount && fileBasedRemovals == fileBasedTotal) {
        if (intentionalFolderChange())
            return RemovalDecision::backUpFirst(
                QStringLiteral("Intentional folder change — allowing removal of all %1 file-based songs").arg(fileBasedTotal));
        return RemovalDecision::refuse(
            QStringLiteral("Refusing to remove ALL %1 file-based songs — likely a folder access failure").arg(fileBasedTotal));
    }
    // This counts all songs, file-based or not, and needs more than half: 11 of 21 asks for a
    // backup (11 > 10.5), 11 of 22 does not.
    if (removals >= safeguardMinimumCount && static_cast<double>(removals) > static_cast<double>(total) * 0.5)
        return RemovalDecision::backUpFirst(QStringLiteral("Large removal detected (%1/%2 songs)").arg(removals).arg(total));
    return RemovalDecision::proceed();
}

bool RemovalSafeguard::removalPermitted(const RemovalDecision& decision, const QString& refusalSuffix,
                                      const QString& backupSuffix) const
{
    switch (decision.kind) {
    case RemovalDecision::Kind::proceed:
        return true;
    case RemovalDecision::Kind::refuse:
        VeskKitCore::printLine(QStringLiteral("SAFEGUARD: ") + decision.message + refusalSuffix);
        return false;
    case RemovalDecision::Kind::backUpFirst:
        break;
    }
    VeskKitCore::printLine(QStringLiteral("SAFEGUARD: ") + decision.message + backupSuffix);
    const LibraryBackingUp::Outcome outcome =
        context_.neighbours().backups->createBackupIfNeeded(LibraryBackingUp::Trigger::libraryUpdate);
    // Only a failed backup stops the removal.
    if (outcome.kind != LibraryBackingUp::Outcome::Kind::failed)
        return true;
    VeskKitCore::printLine(QStringLiteral("SAFEGUARD: the backup before the removal failed (") + outcome.detail
                           + QStringLiteral(") — nothing is removed") + refusalSuffix);
    return false;
}

} // namespace Tolva
