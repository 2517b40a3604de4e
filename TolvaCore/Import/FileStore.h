#pragma once

#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/FileDescriptor.h"
#include "TolvaCore/Metadata/SongDataContainer.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tolva {

// Puts files into the library folder. Every destination is checked to resolve inside the library
// folder; copies go through a temporary name and a rename, so a copy cut short never stands where a
// song file should. A file is only ever placed where nothing stands (the kernel checks, at the
// rename), so stores may run on several threads at once and never overwrite one another.
class FileStore {
public:
    explicit FileStore(QString libraryFolder);

    const QString& libraryFolder() const { return libraryFolder_; }
    // Checks of a path already resolved (ImportPaths::resolved) against the folders resolved once.
    bool isInsideLibrary(const QString& resolvedPath) const;
    bool isStaging(const QString& resolvedPath) const;
    // Inside the library folder and outside staging: a file the library keeps where it lies.
    bool holds(const QString& resolvedPath) const;

    // "Artists/<album artist>/<album>/<NN title.ext>" inside the library folder, each component
    // sanitised; the file name is kept when the record has no title.
    QString organizedPath(const SongDataContainer& record) const;
    // The top of the library folder plus the file's own (sanitised) name.
    QString flatPath(const SongDataContainer& record) const;
    // The copy an earlier store made of this file (not one inside the library folder) at its flat path
    // or one of its numbered names, known without reading either: a copy keeps its source's size and
    // modification time. None when no name there matches both (the file must then be read). `stamp`:
    // the source's, as its folder's listing saw it (none: the source is looked at).
    std::optional<QString> flatCopyOf(const QString& source, const std::optional<SizeAndTime>& stamp = std::nullopt) const;
    // For each path below the library folder ("/" between folders), whether a name stands there: each
    // folder named is listed once, none of the files is looked at.
    std::vector<bool> present(const std::vector<QString>& relativePaths) const;

    // Called with the final path just before a file is put there (the import journal notes it first);
    // false: the file is not put there, and the store fails.
    using Placing = std::function<bool(const QString& path)>;
    // Where the file ended up; none when it could not be stored (it then stays where it was). Staging
    // files and files already inside the library folder are moved; the user's other files are copied.
    // A file with the source's bytes at the destination or at one of its numbered names ("name (n).ext",
    // up to the first free n) is the source stored before: nothing is added beside it. A copy keeps the
    // source's access and modification times. `copiedFrom`, when given, is set to the source's size and
    // time as the copy was made, or as it is when its bytes were found stored before (left as it was
    // when the file was moved).
    std::optional<QString> store(const QString& source, const QString& destination, const Placing& placing = {},
                                 std::optional<SizeAndTime>* copiedFrom = nullptr) const;

    // Same size and same bytes.
    static bool contentsEqual(const QString& first, const QString& second);
    // The path itself when free, else "name (n).ext" for the first free n from 1.
    static QString uniqueDestination(const QString& path);
    // "name (n).ext" beside the path.
    static QString numberedName(const QString& path, int number);
    // Copies through a temporary file beside the destination; false (and nothing left behind) when the
    // copy fails or comes out shorter than the source.
    static bool copyVerified(const QString& source, const QString& destination);

    // Removes copies left half-done by a program that was stopped (an import's, and a tag write's staged
    // copy untouched for a while, since a write may be under way); answers how many.
    int removeLeftoverPartials() const;
    // Removes empty folders below `folder` (the folder itself stays).
    static void removeEmptyFolders(const QString& folder);
    static bool removeFolderIfEmpty(const QString& folder);

private:
    enum class Placed { placed, taken, failed, refused };
    enum class Times { fresh, kept };
    static Placed copyInto(const QString& source, const QString& destination, const Placing& placing, Times times,
                           std::optional<SizeAndTime>* copiedFrom = nullptr);
    static Placed moveInto(const QString& source, const QString& destination, const Placing& placing);
    // What stands at the destination and its numbered names, in order.
    struct Probe {
        QString free;                  // the first name where nothing stands
        std::optional<QString> stored; // the first that holds the source's bytes, or is the source
        bool isSource = false;
    };
    static Probe probe(const QString& source, const QString& resolvedSource, const QString& destination);
    // The folder resolved, checked to lie inside the library folder and made; none when it is not
    // inside or cannot be made. Remembered: the files of one album share their folder.
    std::optional<QString> preparedFolder(const QString& folder) const;
    bool mayMove(const QString& resolvedSource) const;
    // A folder's names as listed, kept in one text and sorted: a flat library's folder holds a name per
    // song, so none is kept on its own.
    class FolderNames {
    public:
        void add(const char* name);
        void sort();
        bool contains(const char* name) const;

    private:
        struct Span {
            std::size_t start = 0;
            std::size_t length = 0;
        };
        std::string_view view(Span span) const { return {text_.data() + span.start, span.length}; }
        static std::string_view view(std::string_view name) { return name; }
        std::string text_; // the names, one after another
        std::vector<Span> names_; // where each lies in `text_` (which may move), sorted by `sort`
    };
    // The names in a folder below the library folder; none when it cannot be listed.
    FolderNames namesIn(const QString& relativeFolder) const;
    // Resolved once: every stored file asks.
    QString libraryFolder_;
    QString inbox_;
    QString received_;
    // The library folder open for looking up names in it (O_PATH); invalid when it could not be opened.
    FileDescriptor folderDescriptor_;
    mutable std::mutex foldersMutex_;
    mutable QHash<QString, QString> preparedFolders_;
};

} // namespace Tolva
