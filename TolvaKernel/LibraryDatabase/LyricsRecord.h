#pragma once

#include "TolvaModel/Lyrics/TimedLyrics.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <tuple>

namespace Tolva {

// One row of `lyrics`: a song's plain text and its timed lyrics as JSON text ({"lines": [{"time",
// "text"}]}); absent values are NULL.
struct LyricsRecord {
    QString songID;
    std::optional<QString> plain;
    std::optional<QString> timedJSON;
    QDateTime lastModified;

    LyricsRecord() = default;
    // `lastModified` is now; an empty plain text stays empty; `timedJSON` is the JSON of the timed
    // lyrics, absent when there are none.
    LyricsRecord(QString songID, std::optional<QString> plain, const std::optional<TimedLyrics>& timedLyrics);

    // The timed lyrics decoded from `timedJSON`; none when it is absent or does not decode.
    std::optional<TimedLyrics> timedLyrics() const;

    static constexpr const char* tableName = "lyrics";
    static constexpr std::array<const char*, 4> columnNames = {"song_id", "plain", "timed_json", "last_modified"};
    static constexpr std::size_t keyColumnCount = 1;

    auto fields() { return std::tie(songID, plain, timedJSON, lastModified); }
    auto fields() const { return std::tie(songID, plain, timedJSON, lastModified); }

    bool operator==(const LyricsRecord& other) const = default;
};

} // namespace Tolva
