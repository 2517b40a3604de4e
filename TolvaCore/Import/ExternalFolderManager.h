#pragma once

#include "TolvaCore/Foundation/ExternalFolderProviding.h"
#include "TolvaCore/Import/FolderBookmark.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace Tolva {

class Library;
class LibraryHolder;

// The library folder the user chose, remembered across launches under "externalMusicFolderBookmark".
// States: default (no bookmark), chosen (folder reachable), unavailable (bookmark stored, folder not
// reachable: the default folder serves until it returns; a background retry watches for it).
//
// Threads: the fields are guarded by one mutex and read from any thread (the kernel asks for the music
// folder everywhere); choices and resets are made on the main thread; the retry checks the disk on a
// background thread and applies its result on the main queue.
class ExternalFolderManager final : public ExternalFolderProviding {
public:
    static constexpr const char* bookmarkKey = "externalMusicFolderBookmark";
    static constexpr const char* folderChangedNotification = "ExternalFolderManager.folderChanged";
    static constexpr const char* oldFolderName = "Old Tolva Folder";

    static ExternalFolderManager& shared();

    std::optional<QUrl> currentFolderURL() const override;
    bool isExternalFolderUnavailable() const;
    bool isUsingExternalFolder() const;
    bool hasLibraryFolder() const;
    QString folderDisplayName() const;

    // The launch's library, whose songs follow a changed folder; handed over before restoreAccess.
    void followLibrary(std::shared_ptr<const LibraryHolder> library);
    // Launch, before anything reads the music folder: true when the chosen folder is reachable now.
    bool restoreAccess();

    enum class Choice {
        selected,       // the folder is the library folder now
        overlaps,       // inside the current library folder or containing it: refused
        notAFolder,     // cannot be reached or is no folder
        bookmarkFailed, // nothing changed
        migrationFailed, // what had moved was put back; the previous folder stays
    };
    // Main thread: the folder is checked and becomes the library folder at once.
    Choice chooseFolder(const QString& folder);
    // Main thread. With `migrate` the default folder's files move into "Old Tolva Folder" of the new
    // folder on the import's background queue, and their songs follow on the database queue; a failed
    // migration puts back what it moved and keeps the old folder. `done` gets the choice on the main
    // thread, which never waits for the move.
    void chooseFolder(const QString& folder, bool migrate, std::function<void(Choice)> done);
    bool overlapsCurrentFolder(const QString& folder) const;
    // Main thread: back to the default folder; announced when a chosen folder existed.
    void resetToDefaultFolder();
    // Without announcing (a failed migration, tests).
    void clearExternalFolder();

    // Whether any file below the folder is audio (as the library sees the folder: hidden entries left
    // out); none when it is not found and some folder could not be listed.
    static std::optional<bool> folderContainsAudio(const QString& folder);
    // The default folder holds music worth offering to move; none when that cannot be told.
    static std::optional<bool> defaultFolderHoldsMusic();

private:
    ExternalFolderManager() = default;
    // The refusal, or the folder's bookmark.
    std::variant<Choice, FolderBookmark> examine(const QString& folder) const;
    // Off the main thread.
    Choice migrateInto(const QString& folder, const FolderBookmark& bookmark);
    void applyFolder(const std::optional<QString>& folder, bool unavailable);
    void scheduleRetry(QByteArray bookmark, int attemptsLeft);
    bool migrateDefaultFolder(const QString& newFolder);
    void finishFolderChange();
    std::shared_ptr<Library> heldLibrary() const;

    mutable std::mutex mutex_;
    std::shared_ptr<const LibraryHolder> library_;
    std::optional<QString> currentFolder_;
    bool unavailable_ = false;
};

} // namespace Tolva
