#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace Tolva {

// What goes to the watch: the whole library or the songs of some playlists (order matters), within a
// budget in megabytes of 1,000,000 bytes. Stored as JSON under "watchSyncSelection".
struct WatchSyncSelection {
    struct Scope {
        // None: the whole library.
        std::optional<std::vector<QString>> playlistIDs;

        static Scope library() { return {}; }
        static Scope playlists(std::vector<QString> ids) { return {std::move(ids)}; }
        bool isLibrary() const { return !playlistIDs.has_value(); }
        bool operator==(const Scope& other) const = default;
    };

    static constexpr qint64 defaultCapacityMB = 1024;
    static constexpr const char* defaultsKey = "watchSyncSelection";

    Scope scope;
    qint64 capacityMB = defaultCapacityMB;

    bool operator==(const WatchSyncSelection& other) const = default;

    // {"capacityMB": n, "scope": {"library": {}}} or {"scope": {"playlists": {"_0": [ids]}}}.
    QByteArray encoded() const;
    // None unless both keys are there and the scope holds exactly one of "library" and "playlists".
    static std::optional<WatchSyncSelection> decoded(const QByteArray& json);
    // The stored selection, or the default one when none is stored or it does not decode.
    static WatchSyncSelection load();
    void store() const;
};

} // namespace Tolva
