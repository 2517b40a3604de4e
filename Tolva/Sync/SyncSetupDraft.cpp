/*
 * Turns the setup screen's choices into changes of one SyncProfile kept in memory, and words the
 * result for the summary card. The setters change the draft alone; syncSetupSummary() then reads
 * it, with the names and symbols of both devices. The last one-way mode is remembered beside the
 * profile, since a two-way profile has no place for it.
 */
#include "Tolva/Sync/SyncSetupDraft.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QUuid>

namespace Tolva {

using Sync::SyncMode;
using Sync::SyncProfile;
using Sync::SyncSourceScope;

namespace {

QString draftText(const char* key)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QStringLiteral("Multipeer"));
}

} // namespace

SyncSetupDraft::SyncSetupDraft(const QString& peerUUID, const QString& peerName,
                               const std::optional<SyncProfile>& stored, QString localId, const QDateTime& now)
    : peerUUID_(peerUUID), localId_(std::move(localId))
{
    if (stored) {
        profile_ = *stored;
        // A stored two-way profile doesn't tell which one-way mode came before it, so adding is
        // what switching back gives.
        lastOneWayMode_ = stored->mode == SyncMode::bidirectionalAdd ? SyncMode::addOnly : stored->mode;
        return;
    }
    profile_ = SyncProfile::create(QUuid::createUuid(), peerUUID, peerName, SyncMode::bidirectionalAdd,
                                   SyncSourceScope::library(), peerUUID, false, now);
}

std::optional<QString> SyncSetupDraft::playlist() const
{
    if (profile_.sourceScope.kind != SyncSourceScope::Kind::playlist)
        return std::nullopt;
    return profile_.sourceScope.playlistName;
}

void SyncSetupDraft::setTwoWay(bool twoWay, const QDateTime& now)
{
    if (twoWay) {
        // Taken only on the way in: a second setTwoWay(true) would otherwise save bidirectionalAdd
        // as the one-way mode. From mirror, on and then off ends at mirror again.
        if (!isTwoWay())
            lastOneWayMode_ = profile_.mode;
        profile_.mode = SyncMode::bidirectionalAdd;
    } else {
        profile_.mode = lastOneWayMode_;
    }
    profile_.lastModified = now;
}

void SyncSetupDraft::setSourceLocal(bool local, const QStringList& names, const QDateTime& now)
{
    profile_.sourcePeerUUID = local ? localId_ : peerUUID_;
    // With "Road" chosen, names of "Gym" and "Run" give "Gym", an empty list gives the whole
    // library, and a list holding "Road" leaves it.
    if (const std::optional<QString> name = playlist(); name && !names.contains(*name))
        profile_.sourceScope = names.isEmpty() ? SyncSourceScope::library() : SyncSourceScope::playlist(names.first());
    profile_.lastModified = now;
}

// Writes a one-way mode whatever the direction was, so a call on a two-way draft would make it
// one-way.
void SyncSetupDraft::setMirror(bool mirror, const QDateTime& now)
{
    profile_.mode = mirror ? SyncMode::mirror : SyncMode::addOnly;
    lastOneWayMode_ = profile_.mode;
    profile_.lastModified = now;
}

void SyncSetupDraft::setPlaylistEnabled(bool on, const QStringList& names, const QDateTime& now)
{
    profile_.sourceScope =
        on && !names.isEmpty() ? SyncSourceScope::playlist(names.first()) : SyncSourceScope::library();
    profile_.lastModified = now;
}

void SyncSetupDraft::choosePlaylist(const QString& name, const QDateTime& now)
{
    profile_.sourceScope = SyncSourceScope::playlist(name);
    profile_.lastModified = now;
}

void SyncSetupDraft::setSyncAutomatically(bool on, const QDateTime& now)
{
    profile_.syncAutomatically = on;
    profile_.lastModified = now;
}

SyncSetupSummary syncSetupSummary(const SyncSetupDraft& draft, const SyncSetupSide& peer, const SyncSetupSide& local)
{
    SyncSetupSummary summary;
    if (draft.isTwoWay()) {
        // Two ways have no source to put first: the device stands left whatever sourcePeerUUID
        // says.
        summary.left = peer;
        summary.arrow = QStringLiteral("\u21CC");
        summary.right = local;
    } else {
        summary.left = draft.sourceIsLocal() ? local : peer;
        summary.arrow = QStringLiteral("\u2192");
        summary.right = draft.sourceIsLocal() ? peer : local;
    }
    summary.modeLabel = draftText(draft.isMirror() ? "SetUpSync.Mode.Mirror" : "SetUpSync.Mode.AddOnly");
    summary.destructive = draft.isMirror();
    const QString& source = summary.left.name;
    const QString& target = summary.right.name;
    // The names go in by one arg() call, which replaces the places in a single pass, so a "%1"
    // inside a device's name stays as text.
    if (draft.isMirror())
        summary.explainer = draftText("SetUpSync.Summary.OneWay.Mirror.Formatted").arg(target, target);
    else if (draft.isTwoWay())
        summary.explainer = draftText("SetUpSync.Summary.TwoWay.AddOnly");
    else
        summary.explainer = draftText("SetUpSync.Summary.OneWay.AddOnly.Formatted").arg(source, target, target);
    return summary;
}

} // namespace Tolva
