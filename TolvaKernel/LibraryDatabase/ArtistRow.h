#pragma once

#include <SQLiteCpp/Statement.h>

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace Tolva {

// An artist as the grouped queries of the library database hand it out: a valid artist name with the
// songs attributed to it (see GroupingSQL for the artist rule).
struct ArtistRow {
    // Exactly as stored.
    QString name;
    int trackCount = 0;
    // Distinct album titles among the artist's songs that are not part of a compilation.
    int albumCount = 0;
    std::optional<QString> representativeSongID;
    std::optional<QUrl> representativeAssetURL;

    bool operator==(const ArtistRow& other) const = default;

    // Every remaining row of a grouped artist query (the name comes from column album_artist_name);
    // NULLs take their defaults.
    static std::vector<ArtistRow> decodeAll(SQLite::Statement& statement);
};

size_t qHash(const ArtistRow& row, size_t seed = 0);

} // namespace Tolva
