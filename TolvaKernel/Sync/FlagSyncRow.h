#pragma once

#include "TolvaKernel/Sync/SongFuzzyIdentity.h"

#include <QDateTime>

#include <optional>

namespace Tolva {

// The song flags other machines mirror; stored by name as the field of their version stamps.
// Values and pure functions; any thread.
enum class SyncedSongFlag { isFavorite, isHidden, skipWhenShuffling };

QString rawValue(SyncedSongFlag flag);
// Exact names only; nothing for any other text.
std::optional<SyncedSongFlag> syncedSongFlag(const QString& raw);

// One song's flags as another machine merges them: each value with the machine that last set it and when.
struct FlagSyncRow {
    struct FlagState {
        bool value = false;
        // The machine of the flag's stamp; none when the flag was never stamped.
        std::optional<QString> owner;
        // The stamp's time, else the song's date added.
        QDateTime modifiedAt;
        bool operator==(const FlagState& other) const = default;
    };

    QString songID;
    SongFuzzyIdentity identity;
    FlagState favorite;
    FlagState hidden;
    FlagState skipWhenShuffling;

    bool operator==(const FlagSyncRow& other) const = default;
};

} // namespace Tolva
