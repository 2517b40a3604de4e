#pragma once

#include "TolvaCore/Import/SongFileData.h"

#include <QString>

#include <optional>

namespace Tolva {

// Puts files into the library folder. Every destination is checked to resolve inside the library
// folder; copies go through a temporary name and a rename, so a copy cut short never stands where a
// song file should. Runs on the caller's thread (the import queue).
class FileStore {
public:
    explicit FileStore(QString libraryFolder);

    const QString& libraryFolder() const { return libraryFolder_; }

    // "Artists/<album artist>/<album>/<NN title.ext>" inside the library folder, each component
    // sanitised; the file name is kept when the record has no title.
    QString organizedPath(const SongFileData& record) const;
    // The top of the library folder plus the file's own (sanitised) name.
    QString flatPath(const SongFileData& record) const;

    // Where the file ended up; none when it could not be stored (it then stays where it was). Staging
    // files and files already inside the library folder are moved; the user's other files are copied.
    std::optional<QString> store(const QString& source, const QString& destination) const;

    // Same size and same bytes.
    static bool contentsEqual(const QString& first, const QString& second);
    // The path itself when free, else "name (n).ext" for the first free n from 1.
    static QString uniqueDestination(const QString& path);
    // Copies through a temporary file beside the destination; false (and nothing left behind) when the
    // copy fails or comes out shorter than the source.
    static bool copyVerified(const QString& source, const QString& destination);

    // Removes copies left half-done by a program that was stopped; answers how many.
    int removeLeftoverPartials() const;
    // Removes empty folders below `folder` (the folder itself stays).
    static void removeEmptyFolders(const QString& folder);
    static bool removeFolderIfEmpty(const QString& folder);

private:
    bool mayMove(const QString& resolvedSource) const;
    bool isInsideLibrary(const QString& resolvedPath) const;
    // Resolved once: every stored file asks.
    QString libraryFolder_;
    QString inbox_;
    QString received_;
};

} // namespace Tolva
