/*
 * Decides what a sync header shows, in two steps. syncHeaderState() reduces the device's flags,
 * the latest snapshot and the phase last observed to one state; syncHeaderDisplay() turns that
 * state into a title, subtitle, symbol, progress and button text. Neither keeps anything between
 * calls: the caller supplies the last observed phase and the current time. importProgress() and
 * relativeDescription() do the arithmetic for the progress ring and the time of the last sync.
 */
#include "Tolva/Sync/SyncHeaderState.h"

#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Tolva {

using Sync::SyncMode;
using Sync::SyncPhase;
using Sync::SyncProfile;

namespace {

QString cardText(const char* key)
{
    return VeskKitCore::localizedString(key, "Multipeer");
}

// A phase not listed here is never shown as syncing. A new working phase needs an entry here and a
// title in syncingDisplay(), otherwise the header treats it as resting.
bool isWorking(SyncPhase phase)
{
    switch (phase) {
    case SyncPhase::diff:
    case SyncPhase::importSongs:
    case SyncPhase::syncMetadata:
    case SyncPhase::syncPlaylists:
    case SyncPhase::deleteExtra:
    case SyncPhase::sendToRemote: return true;
    default: return false;
    }
}

SyncHeaderState restingState(const Multipeer::SyncDebugInfo& snapshot)
{
    return SyncHeaderState::of(snapshot.isConnected ? SyncHeaderState::Kind::ready : SyncHeaderState::Kind::offline);
}

SyncHeaderDisplay setupDisplay(const QString& peerName)
{
    SyncHeaderDisplay display;
    display.title = cardText("SetUpSync.Header.Prompt.Formatted").arg(peerName);
    display.button = cardText("SetUpSync.Button");
    return display;
}

// A ready state without a profile falls back to the setup prompt. Direction and mode both come
// from profile->mode: bidirectionalAdd gives two-way and add-only, mirror gives one-way and
// mirror, and another mode gives one-way and add-only. The subtitle stays empty until there is a
// date of a last sync.
SyncHeaderDisplay readyDisplay(const QString& peerName, const std::optional<SyncProfile>& profile, const QDateTime& now)
{
    if (!profile)
        return setupDisplay(peerName);
    SyncHeaderDisplay display;
    display.leading = SyncHeaderDisplay::Leading::glyph;
    const bool twoWay = profile->mode == SyncMode::bidirectionalAdd;
    display.symbol = twoWay ? QStringLiteral("\u21CC") : QStringLiteral("\u2192");
    display.title = cardText(twoWay ? "SetUpSync.Direction.TwoWay" : "SetUpSync.Direction.OneWay") + QStringLiteral(", ")
                    + cardText(profile->mode == SyncMode::mirror ? "SetUpSync.Mode.Mirror" : "SetUpSync.Mode.AddOnly");
    if (profile->lastSyncDate)
        display.subtitle = cardText("Sync.Status.LastSynced.Formatted").arg(relativeDescription(*profile->lastSyncDate, now));
    display.button = cardText("SetUpSync.Header.SyncNow");
    return display;
}

SyncHeaderDisplay syncingDisplay(const SyncHeaderState& state)
{
    SyncHeaderDisplay display;
    // Only the import phase has measurable progress. Other phases, and an import with neither a
    // usable fraction nor an expected count, show the spinner.
    const std::optional<double> progress =
        state.phase == SyncPhase::importSongs ? importProgress(state.fraction, state.received, state.expected) : std::nullopt;
    display.leading = progress ? SyncHeaderDisplay::Leading::ring : SyncHeaderDisplay::Leading::spinner;
    display.progress = progress.value_or(0);
    const QLocale locale;
    switch (state.phase) {
    case SyncPhase::diff: display.title = cardText("Sync.Phase.Diff"); break;
    case SyncPhase::importSongs:
        display.title = cardText("Sync.Phase.Import.Title");
        // Skipped while the total isn't known, to avoid a "0 of 0" detail. Passing both numbers in
        // one arg() call fills both places in a single pass.
        if (state.expected >= 1)
            display.subtitle = cardText("Sync.Phase.Import.Detail.Formatted").arg(locale.toString(state.received), locale.toString(state.expected));
        break;
    case SyncPhase::syncMetadata: display.title = cardText("Sync.Phase.Metadata"); break;
    case SyncPhase::syncPlaylists: display.title = cardText("Sync.Phase.Playlists"); break;
    case SyncPhase::deleteExtra: display.title = cardText("Sync.Phase.Delete"); break;
    case SyncPhase::sendToRemote:
        display.title = cardText("Sync.Phase.Send.Title");
        if (state.expected >= 1)
            display.subtitle = cardText("Sync.Phase.Send.Detail.Formatted").arg(locale.toString(state.expected));
        break;
    default: break;
    }
    return display;
}

} // namespace

// Compares only the fields that belong to the kind, so two ready states are equal whatever their
// other fields hold. When a factory below starts to fill another field, add it here too, or a
// change in it will go unnoticed by comparisons.
bool SyncHeaderState::operator==(const SyncHeaderState& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::syncing:
        return phase == other.phase && fraction == other.fraction && received == other.received && expected == other.expected;
    case Kind::complete: return addedCount == other.addedCount;
    case Kind::failed: return reason == other.reason;
    default: return true;
    }
}

SyncHeaderState SyncHeaderState::syncing(SyncPhase phase, std::optional<double> fraction, int received, int expected)
{
    SyncHeaderState state = of(Kind::syncing);
    state.phase = phase;
    state.fraction = fraction;
    state.received = received;
    state.expected = expected;
    return state;
}

SyncHeaderState SyncHeaderState::complete(std::optional<int> addedCount)
{
    SyncHeaderState state = of(Kind::complete);
    state.addedCount = addedCount;
    return state;
}

SyncHeaderState SyncHeaderState::failed(std::optional<QString> reason)
{
    SyncHeaderState state = of(Kind::failed);
    state.reason = std::move(reason);
    return state;
}

// The order of the checks matters. Missing pairing or profile outranks everything, then a snapshot
// that names another device is discarded, and only then does the phase count. A snapshot without a
// name is taken as being about this device. Work and failure are reported even if the snapshot
// says disconnected; offline appears only at rest.
SyncHeaderState syncHeaderState(const SyncHeaderPeer& peer, const Multipeer::SyncDebugInfo& snapshot, SyncPhase lastObserved)
{
    using Kind = SyncHeaderState::Kind;
    if (!peer.paired || !peer.hasProfile)
        return SyncHeaderState::of(Kind::setup);
    // A snapshot about another device says nothing of this one.
    if (snapshot.peerDisplayName && *snapshot.peerDisplayName != peer.displayName)
        return SyncHeaderState::of(Kind::ready);
    const SyncPhase phase = Sync::syncPhase(snapshot.currentPhase).value_or(SyncPhase::idle);
    if (isWorking(phase))
        return SyncHeaderState::syncing(phase, snapshot.overallFractionCompleted, snapshot.filesReceived, snapshot.filesExpected);
    switch (phase) {
    case SyncPhase::complete:
        // Completion is announced only if another phase was observed before it. With lastObserved
        // at syncPlaylists and 12 files received the result is complete with 12; with lastObserved
        // at idle, the same snapshot gives ready or offline. A header opened long after a run
        // therefore doesn't announce it again.
        if (lastObserved == SyncPhase::idle || lastObserved == SyncPhase::complete)
            return restingState(snapshot);
        // With nothing received there is no count, and so no detail line.
        return SyncHeaderState::complete(snapshot.filesReceived >= 1 ? std::optional<int>(snapshot.filesReceived) : std::nullopt);
    case SyncPhase::failed: return SyncHeaderState::failed(snapshot.lastSyncStatus);
    default: return restingState(snapshot);
    }
}

// A reported fraction wins over the counts if it is finite and not negative, even when it is 0.
// Otherwise the counts decide: a fraction of -1 with 3 of 12 files gives 0.25. With no usable
// fraction and nothing expected the result is empty, which also avoids dividing by zero.
std::optional<double> importProgress(std::optional<double> fraction, int received, int expected)
{
    std::optional<double> value;
    if (fraction && std::isfinite(*fraction) && *fraction >= 0)
        value = fraction;
    else if (expected > 0)
        value = double(received) / double(expected);
    // Either source can overshoot, as with 13 files received of 12 expected; the ring gets at most
    // 1.
    if (value)
        value = std::clamp(*value, 0.0, 1.0);
    return value;
}

SyncHeaderDisplay syncHeaderDisplay(const SyncHeaderState& state, const QString& peerName,
                                    const std::optional<SyncProfile>& profile, const QDateTime& now)
{
    using Kind = SyncHeaderState::Kind;
    SyncHeaderDisplay display;
    switch (state.kind) {
    case Kind::setup: return setupDisplay(peerName);
    case Kind::ready: return readyDisplay(peerName, profile, now);
    case Kind::syncing: return syncingDisplay(state);
    case Kind::complete:
        display.leading = SyncHeaderDisplay::Leading::ring;
        display.progress = 1.0;
        display.title = cardText("Sync.Phase.Complete.Title");
        if (state.addedCount && *state.addedCount > 0)
            display.subtitle = cardText("Sync.Phase.Complete.Detail.Formatted").arg(QLocale().toString(*state.addedCount));
        display.button = cardText("SetUpSync.Header.SyncNow");
        return display;
    case Kind::failed:
        display.leading = SyncHeaderDisplay::Leading::icon;
        display.symbol = QStringLiteral("exclamationmark.triangle.fill");
        display.title = cardText("Sync.Phase.Failed.Title");
        // A missing and an empty reason are treated alike, so the failure always has an
        // explanation under its title.
        display.subtitle = state.reason && !state.reason->isEmpty() ? *state.reason : cardText("Sync.Phase.Failed.Generic");
        display.button = cardText("Sync.Action.Retry");
        return display;
    // No button text is set, since a sync can't be started while the device is out of reach.
    case Kind::offline:
        display.leading = SyncHeaderDisplay::Leading::icon;
        display.symbol = QStringLiteral("wifi.slash");
        display.title = cardText("Sync.Status.Offline.Formatted").arg(peerName);
        display.subtitle = cardText("Sync.Status.Offline.Subtitle");
        return display;
    }
    // Reached only if kind holds a value that no case names.
    return display;
}

// Gives the distance from `now` to `date` in the largest unit that fits, rounded to a whole
// number. For a date 90 minutes ago, seconds is -5400; 5400 is below a day but not below an hour,
// and 5400 / 3600 = 1.5 rounds to 2, so English reads "2 hours ago". A month counts as 30 days and
// a year as 365.
QString relativeDescription(const QDateTime& date, const QDateTime& now)
{
    const double seconds = double(now.secsTo(date));
    struct Step {
        double seconds;
        UDateRelativeUnit unit;
    };
    // Must stay sorted from largest to smallest, because the loop stops at the first unit that
    // fits. Rounding doesn't move up a unit: 23.6 hours becomes 24 hours, not 1 day.
    static constexpr Step steps[] = {{365.0 * 86400, UDAT_RELATIVE_YEARS}, {30.0 * 86400, UDAT_RELATIVE_MONTHS},
                                     {7.0 * 86400, UDAT_RELATIVE_WEEKS},   {86400, UDAT_RELATIVE_DAYS},
                                     {3600, UDAT_RELATIVE_HOURS},          {60, UDAT_RELATIVE_MINUTES}};
    double amount = std::abs(seconds);
    UDateRelativeUnit unit = UDAT_RELATIVE_SECONDS;
    for (const Step& step : steps) {
        if (amount >= step.seconds) {
            amount = std::round(amount / step.seconds);
            unit = step.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    // One formatter for the process, made on first use, in the user's locale.
    static const std::unique_ptr<icu::RelativeDateTimeFormatter> formatter = [] {
        // If creation fails, the null is kept for the life of the process and later calls use the
        // short date below. The locale is fixed at the first call as well.
        UErrorCode made = U_ZERO_ERROR;
        auto result = std::make_unique<icu::RelativeDateTimeFormatter>(
            icu::Locale(QLocale().name().toUtf8().constData()), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, made);
        return U_SUCCESS(made) ? std::move(result) : nullptr;
    }();
    if (!formatter)
        return QLocale().toString(date, QLocale::ShortFormat);
    icu::UnicodeString out;
    // The amount is an absolute value, so the direction alone carries past or future; a difference
    // of 0 counts as future.
    formatter->format(amount, seconds < 0 ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, unit, out, status);
    if (U_FAILURE(status))
        return QLocale().toString(date, QLocale::ShortFormat);
    // ICU and Qt both store UTF-16 units, so the buffer can be read as QChar. The length is passed
    // because the buffer need not end in a null, and QString copies the text before `out` goes
    // away.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace Tolva
