#pragma once

#include <SQLiteCpp/Statement.h>

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace Tolva {

// An album as the grouped queries of the library database hand it out. Albums are not stored: they
// are derived from song rows every time (see GroupingSQL for the album rule in SQL).
struct AlbumRow {
    QString title;
    // The album artist; for a compilation the various-artists text.
    QString albumArtistName;
    bool isCompilation = false;
    int trackCount = 0;
    std::optional<int> releaseYear;
    std::optional<QString> representativeSongID;
    std::optional<QUrl> representativeAssetURL;

    bool operator==(const AlbumRow& other) const = default;

    // U+0001 followed by "__compilation__": stands for the artist of a compilation in grouping keys,
    // apart from any name a tag can hold. Never lower-cased.
    static const QString& compilationMarker();

    // The grouping key of songs held in memory: lower-cased title, "|||", and the compilation marker or
    // the lower-cased artist name. None for an absent or empty title (such a song is in no album).
    // Compared only with other grouping keys.
    static std::optional<QString> makeKey(const std::optional<QString>& title,
                                          const std::optional<QString>& artistName, bool isCompilation);

    // The album key: lower-cased title, "|||", lower-cased display artist; the same text, character for
    // character, as the album key the queries build in SQL with unicode_lower.
    static QString key(const QString& title, const QString& artistName);
    QString key() const { return key(title, albumArtistName); }

    // The various-artists text for a compilation, else the album artist or empty text.
    static QString displayArtistName(const std::optional<QString>& albumArtistName, bool isCompilation);

    // Every remaining row of a grouped album query. Columns a query does not select read as NULL, and
    // NULLs take their defaults; the representative URL follows the music folder for a song stored
    // under a relative file name.
    static std::vector<AlbumRow> decodeAll(SQLite::Statement& statement);

    // Reads the album's own columns of one statement's rows; the representative is left to the caller.
    class Columns {
    public:
        explicit Columns(const SQLite::Statement& statement);
        AlbumRow read(const SQLite::Statement& row) const;

    private:
        int title_;
        int isCompilation_;
        int albumArtistName_;
        int trackCount_;
        int releaseYear_;
    };
};

size_t qHash(const AlbumRow& row, size_t seed = 0);

} // namespace Tolva
