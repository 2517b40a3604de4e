#pragma once

#include "TolvaCore/Foundation/ExternalFolderProviding.h"
#include "TolvaCore/Import/ExternalFolderEvents.h"
#include "TolvaCore/Import/FolderBookmark.h"

#include <QString>
#include <QUrl>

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
// Made by the launch, which holds it; what runs later on a queue holds it weakly and gives up once it is
// gone. Its last folder outlives it for the kernel (see ExternalFolderProviding).
//
// Threads: the fields are guarded by one mutex and read from any thread (the kernel asks for the music
// folder everywhere); choices and resets are made on the main thread; the retry checks the disk on a
// background thread and applies its result on the main queue. Its events live on the main thread.
class ExternalFolderManager final : public ExternalFolderProviding,
                                    public std::enable_shared_from_this<ExternalFolderManager> {
public:
    static constexpr const char* bookmarkKey = "externalMusicFolderBookmark";
    static constexpr const char* oldFolderName = "Old Tolva Folder";

    // Main thread. `library`: the launch's library, whose songs follow a changed folder.
    static std::shared_ptr<ExternalFolderManager> make(std::shared_ptr<const LibraryHolder> library = nullptr);
    ~ExternalFolderManager() override;
    ExternalFolderManager(const ExternalFolderManager&) = delete;
    ExternalFolderManager& operator=(const ExternalFolderManager&) = delete;

    const ExternalFolderEvents& events() const { return *events_; }

    std::optional<QUrl> currentFolderURL() const override;
    bool isExternalFolderUnavailable() const;
    bool isUsingExternalFolder() const;
    bool hasLibraryFolder() const;
    QString folderDisplayName() const;

    // Launch, before anything reads the music folder: installs this manager as the chosen folder's
    // provider; true when the chosen folder is reachable now.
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
    // thread, which never waits for the move; not at all when the manager went before the move began.
    void chooseFolder(const QString& folder, bool migrate, std::function<void(Choice)> done);
    bool overlapsCurrentFolder(const QString& folder) const;
    // Main thread: back to the default folder; told when a chosen folder existed.
    void resetToDefaultFolder();
    // Without announcing (a failed migration, tests).
    void clearExternalFolder();

    // Whether any file below the folder is audio (as the library sees the folder: hidden entries left
    // out); none when it is not found and some folder could not be listed.
    static std::optional<bool> folderContainsAudio(const QString& folder);
    // The default folder holds music worth offering to move; none when that cannot be told.
    static std::optional<bool> defaultFolderHoldsMusic();

private:
    struct EventsRelease {
        void operator()(ExternalFolderEvents* events) const;
    };

    explicit ExternalFolderManager(std::shared_ptr<const LibraryHolder> library);
    // The refusal, or the folder's bookmark.
    std::variant<Choice, FolderBookmark> examine(const QString& folder) const;
    // Off the main thread.
    Choice migrateInto(const QString& folder, const FolderBookmark& bookmark);
    void applyFolder(const std::optional<QString>& folder, bool unavailable);
    void scheduleRetry(QByteArray bookmark, int attemptsLeft);
    bool migrateDefaultFolder(const QString& newFolder);
    // Main thread: the library's folder monitor follows the new folder, and the change is told.
    void tellFolderChanged();
    // The same, and the library is updated from the new folder.
    void finishFolderChange();
    std::shared_ptr<Library> heldLibrary() const;

    const std::shared_ptr<const LibraryHolder> library_;
    const std::unique_ptr<ExternalFolderEvents, EventsRelease> events_;
    mutable std::mutex mutex_;
    std::optional<QString> currentFolder_;
    bool unavailable_ = false;
};

} // namespace Tolva
