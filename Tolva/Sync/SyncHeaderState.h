#pragma once

#include "TolvaCore/Nearby/Transport/SyncSupport.h"
#include "TolvaCore/Sync/SyncProfile.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace Tolva {

// What the status card above a nearby device's library says about syncing with it. A plain value.
struct SyncHeaderState {
    enum class Kind { syncing, complete, failed, setup, ready, offline };
    Kind kind = Kind::setup;
    Sync::SyncPhase phase = Sync::SyncPhase::idle;  // syncing
    std::optional<double> fraction;      // syncing, compared exactly
    int received = 0;                    // syncing
    int expected = 0;                    // syncing
    std::optional<int> addedCount;       // complete
    std::optional<QString> reason;       // failed

    bool operator==(const SyncHeaderState& other) const;

    static SyncHeaderState of(Kind kind)
    {
        SyncHeaderState state;
        state.kind = kind;
        return state;
    }
    static SyncHeaderState syncing(Sync::SyncPhase phase, std::optional<double> fraction, int received, int expected);
    static SyncHeaderState complete(std::optional<int> addedCount);
    static SyncHeaderState failed(std::optional<QString> reason);
};

// The device the card is about, as this program knows it.
struct SyncHeaderPeer {
    QString displayName;
    bool paired = false;
    bool hasProfile = false;
};

// The state for the synchroniser's snapshot. `lastObserved` is the phase of the snapshot seen before: a
// completed run is told as complete only when the card saw it working (or failed) first.
SyncHeaderState syncHeaderState(const SyncHeaderPeer& peer, const Multipeer::SyncDebugInfo& snapshot, Sync::SyncPhase lastObserved);

// What the card shows for a state: what stands left of the texts, the two lines and the button.
struct SyncHeaderDisplay {
    enum class Leading { none, ring, spinner, glyph, icon };
    Leading leading = Leading::none;
    double progress = 0;       // the ring's
    QString symbol;            // the glyph's text or the icon's symbol name
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> button; // none: hidden
    bool operator==(const SyncHeaderDisplay&) const = default;
};

// `profile`: the stored profile of the device, when there is one; `now` dates the last sync.
SyncHeaderDisplay syncHeaderDisplay(const SyncHeaderState& state, const QString& peerName,
                                    const std::optional<Sync::SyncProfile>& profile, const QDateTime& now);

// The ring's fraction while songs come in: the reported one when it is a number not below 0, else the
// files received of those expected; none without either. Within 0…1.
std::optional<double> importProgress(std::optional<double> fraction, int received, int expected);

// "5 minutes ago", "in 2 days": the nearest whole unit, in the locale's words.
QString relativeDescription(const QDateTime& date, const QDateTime& now);

} // namespace Tolva
