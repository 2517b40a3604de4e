#pragma once

#include "TolvaCore/Sync/SyncProfile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace Tolva {

// The profile the sync setup screen edits for one device, and what each of its controls writes into it.
// Nothing is stored here. This device counts as the source when the profile names `localId` (the empty
// text while this device has no sharing identifier). Every write also dates the profile `now`.
class SyncSetupDraft {
public:
    // A copy of the stored profile, else a new two-way one from the device, adding only.
    SyncSetupDraft(const QString& peerUUID, const QString& peerName, const std::optional<Sync::SyncProfile>& stored,
                   QString localId, const QDateTime& now);

    const Sync::SyncProfile& profile() const { return profile_; }
    bool isTwoWay() const { return profile_.mode == Sync::SyncMode::bidirectionalAdd; }
    bool sourceIsLocal() const { return profile_.sourcePeerUUID == localId_; }
    bool isMirror() const { return profile_.mode == Sync::SyncMode::mirror; }
    std::optional<QString> playlist() const;

    // Two-way keeps the one-way mode chosen before, to come back to.
    void setTwoWay(bool twoWay, const QDateTime& now);
    // `names`: the playlists of the new source; a playlist it lacks gives way to its first, or the library.
    void setSourceLocal(bool local, const QStringList& names, const QDateTime& now);
    void setMirror(bool mirror, const QDateTime& now);
    // On with no playlists to choose from leaves the whole library.
    void setPlaylistEnabled(bool on, const QStringList& names, const QDateTime& now);
    void choosePlaylist(const QString& name, const QDateTime& now);
    void setSyncAutomatically(bool on, const QDateTime& now);

private:
    Sync::SyncProfile profile_;
    Sync::SyncMode lastOneWayMode_ = Sync::SyncMode::addOnly;
    QString peerUUID_;
    QString localId_;
};

// The two devices as the summary card shows them: the source left, the target right.
struct SyncSetupSide {
    QString name;
    QString symbol;
};

struct SyncSetupSummary {
    SyncSetupSide left;
    QString arrow; // "→" one way, "⇌" both ways
    SyncSetupSide right;
    QString modeLabel;
    QString explainer;
    bool destructive = false; // a mirror: the explainer warns
};

SyncSetupSummary syncSetupSummary(const SyncSetupDraft& draft, const SyncSetupSide& peer, const SyncSetupSide& local);

} // namespace Tolva
