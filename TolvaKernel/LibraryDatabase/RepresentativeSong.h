#pragma once

#include "TolvaKernel/LibraryDatabase/RowCoding.h"

#include <SQLiteCpp/Statement.h>

#include <QString>
#include <QUrl>

#include <optional>

namespace Tolva {

// The song that stands for an album or an artist (its artwork), read from the representative_
// columns of a grouped row.
struct RepresentativeSong {
    // The representative's columns as a row holds them, with the music folder of the read: its URL is
    // worked out only when asked for, and then as the read would have.
    struct Location {
        std::optional<QString> folderPath;
        bool systemLibraryItem = false;
        std::optional<QString> filename;
        std::optional<QString> assetURL;

        std::optional<QUrl> url() const;
    };

    std::optional<QString> id;
    std::optional<QUrl> assetURL;

    // Reads the representative columns of one statement's rows; the music folder is asked once.
    class Reader {
    public:
        explicit Reader(const SQLite::Statement& statement);
        RepresentativeSong read(const SQLite::Statement& row) const;
        std::optional<QString> id(const SQLite::Statement& row) const;
        Location location(const SQLite::Statement& row) const;

    private:
        std::optional<QString> folderPath_;
        int id_;
        int assetURL_;
        int filename_;
        int isSystemLibraryItem_;
    };
};

} // namespace Tolva
