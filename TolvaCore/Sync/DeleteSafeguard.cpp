/*
 * Decides whether a mirror run may delete local songs, words that decision and narrows a set of
 * deletions to a scope. statusLine() must get the same inputs as decide(), because it quotes their
 * counts.
 */
#include "TolvaCore/Sync/DeleteSafeguard.h"

namespace Tolva::Sync::DeleteSafeguard {

Decision decide(const Inputs& inputs)
{
    // Comes first, so a failed listing is not reported when there is nothing to delete anyway.
    if (inputs.toRemove <= 0)
        return Decision::nothingToDo;
    if (inputs.listingFailed)
        return Decision::listingFailed;
    if (inputs.libraryFolderMissing)
        return Decision::libraryFolderMissing;
    if (inputs.remoteSongs <= 0)
        return Decision::remoteEmpty;
    // The shifts round down: 101 local songs give a half of 50 and a quarter of 25, so deleting 50
    // passes with 25 remote songs, while deleting 51 is refused.
    const qint64 half = inputs.localSongs >> 1;
    const qint64 quarter = inputs.localSongs >> 2;
    if (inputs.toRemove < 10 || (half >= inputs.toRemove && inputs.remoteSongs >= quarter))
        return Decision::allowed;
    return Decision::disproportionate;
}

QString statusLine(Decision decision, const Inputs& inputs)
{
    switch (decision) {
    case Decision::nothingToDo:
        return {};
    case Decision::listingFailed:
        return QStringLiteral("SAFEGUARD: A library listing failed — refusing to delete %1 local songs").arg(inputs.toRemove);
    case Decision::libraryFolderMissing:
        return QStringLiteral("SAFEGUARD: The library folder is missing — refusing to delete %1 local songs").arg(inputs.toRemove);
    case Decision::remoteEmpty:
        return QStringLiteral("SAFEGUARD: Remote library is empty — refusing to delete %1 local songs").arg(inputs.toRemove);
    case Decision::disproportionate:
        return QStringLiteral("SAFEGUARD: Remote has %1 songs but would delete %2/%3 — aborting delete phase")
            .arg(inputs.remoteSongs)
            .arg(inputs.toRemove)
            .arg(inputs.localSongs);
    case Decision::allowed:
        return QStringLiteral("Removing %1 extra songs...").arg(inputs.toRemove);
    }
    return {};
}

QSet<QString> withinScope(const QSet<QString>& toRemove, const QSet<QString>& localScope)
{
    // Works on a copy because intersect() changes the set it is called on.
    return QSet<QString>(toRemove).intersect(localScope);
}

} // namespace Tolva::Sync::DeleteSafeguard
