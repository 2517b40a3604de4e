/*
 * Decides which folder is the library folder and keeps that choice across starts as a bookmark in
 * the defaults. The state is a folder and an "unavailable" flag, both guarded by one mutex: a
 * folder is in use, a chosen one is missing, or neither is set and the default serves.
 * restoreAccess rebuilds this state from the stored bookmark and keeps looking for a missing
 * folder. Choosing a folder examines it, stores its bookmark, applies it and then announces the
 * change. A choice with migration does the file work on the background queue and announces on the
 * main queue.
 */
#include "TolvaCore/Import/ExternalFolderManager.h"

#include "TolvaCore/Import/ImportQueues.h"
#include "TolvaCore/Foundation/TolvaCore.h"
#include "TolvaCore/Import/AudioFiles.h"
#include "TolvaCore/Import/FileStore.h"
#include "TolvaCore/Import/FolderBookmark.h"
#include "TolvaCore/Import/FolderWalk.h"
#include "TolvaCore/Import/ImportPaths.h"
#include "TolvaCore/Library/Library.h"

#include "TolvaKernel/KernelStorage.h"

#include "VeskKitCore/Defaults/Defaults.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace Tolva {

namespace {

constexpr double retrySeconds = 10.0;
constexpr int retryAttempts = 360; // an hour of looking for a volume that is not mounted yet

VeskKitCore::Defaults::Key bookmarkSetting()
{
    return VeskKitCore::Defaults::Key(QString::fromLatin1(ExternalFolderManager::bookmarkKey));
}

// In a sandbox the documents folder itself is the default; elsewhere it is a "Tolva" folder inside
// the music folder. None when the system names no such location.
std::optional<QString> defaultFolder()
{
    const QString base = QStandardPaths::writableLocation(KernelStorage::isSandboxed() ? QStandardPaths::DocumentsLocation
                                                                                        : QStandardPaths::MusicLocation);
    if (base.isEmpty())
        return std::nullopt;
    return KernelStorage::isSandboxed() ? base : base + QStringLiteral("/Tolva");
}

// Moves what moved back where it came from, the last first.
void putBack(const std::vector<std::pair<QString, QString>>& moved)
{
    for (auto entry = moved.rbegin(); entry != moved.rend(); ++entry) {
        // An entry that cannot go back is logged and the loop goes on, so it does not hold up the
        // others.
        if (std::rename(QFile::encodeName(entry->second).constData(), QFile::encodeName(entry->first).constData()) != 0)
            qCWarning(Log::import).noquote() << "Could not put back" << entry->first << "from" << entry->second;
    }
}

// Guards migration against emptying a folder that belongs to the user as a whole. In a sandbox the
// default folder is the documents folder, so migrateDefaultFolder stops here and moves nothing.
// Both sides are resolved, so a path that leads there through a link is recognised too.
bool isUserDirectory(const QString& folder)
{
    const QString path = ImportPaths::resolved(folder);
    for (const auto location : {QStandardPaths::HomeLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DesktopLocation,
                                QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation,
                                QStandardPaths::MoviesLocation}) {
        const QString standard = QStandardPaths::writableLocation(location);
        if (!standard.isEmpty() && ImportPaths::resolved(standard) == path)
            return true;
    }
    return false;
}

} // namespace

std::shared_ptr<ExternalFolderManager> ExternalFolderManager::make(std::shared_ptr<const LibraryHolder> library)
{
    // The events object belongs to the thread that creates it, and EventsRelease counts on that
    // being the main thread. The shared pointer is needed as well: restoreAccess and the
    // background work take weak pointers from it.
    TOLVA_ASSERT_MAIN_THREAD();
    return std::shared_ptr<ExternalFolderManager>(new ExternalFolderManager(std::move(library)));
}

ExternalFolderManager::ExternalFolderManager(std::shared_ptr<const LibraryHolder> library)
    : library_(std::move(library)), events_(new ExternalFolderEvents)
{
}

ExternalFolderManager::~ExternalFolderManager() = default;

void ExternalFolderManager::EventsRelease::operator()(ExternalFolderEvents* events) const
{
    // A worker that held the manager last ends it off the main thread, where its events live.
    if (VeskKitCore::isMainThread())
        delete events;
    else
        events->deleteLater();
}

std::optional<QUrl> ExternalFolderManager::currentFolderURL() const
{
    const std::lock_guard lock(mutex_);
    if (!currentFolder_)
        return std::nullopt;
    return QUrl::fromLocalFile(*currentFolder_);
}

bool ExternalFolderManager::isExternalFolderUnavailable() const
{
    const std::lock_guard lock(mutex_);
    return unavailable_;
}

bool ExternalFolderManager::isUsingExternalFolder() const
{
    const std::lock_guard lock(mutex_);
    // A chosen folder that is missing still counts as in use, although the default serves
    // meanwhile; resetToDefaultFolder relies on this to announce its change.
    return currentFolder_.has_value() || unavailable_;
}

bool ExternalFolderManager::hasLibraryFolder() const
{
    // Outside a sandbox this is always true, since the default folder serves; inside one it takes
    // a chosen folder, present or missing.
    return isUsingExternalFolder() || !KernelStorage::isSandboxed();
}

QString ExternalFolderManager::folderDisplayName() const
{
    // One lock covers both fields, so the name belongs to a single state. The folder is shown by
    // its last part: /media/disk/Songs reads "Songs".
    const std::lock_guard lock(mutex_);
    if (currentFolder_)
        return QFileInfo(*currentFolder_).fileName();
    if (unavailable_)
        return VeskKitCore::localizedString(QStringLiteral("Import.Folder.Unavailable"), QStringLiteral("Import"));
    if (!KernelStorage::isSandboxed())
        return QStringLiteral("~/Music/Tolva");
    return VeskKitCore::localizedString(QStringLiteral("Import.Folder.Default"), QStringLiteral("Import"));
}

// The one place that changes the two fields. They change under one lock, so no reader sees a new
// folder with an old flag, and remember is called inside it to learn of changes in the same order.
void ExternalFolderManager::applyFolder(const std::optional<QString>& folder, bool unavailable)
{
    const std::lock_guard lock(mutex_);
    currentFolder_ = folder;
    unavailable_ = unavailable;
    remember(*this, folder ? std::optional<QUrl>(QUrl::fromLocalFile(*folder)) : std::nullopt);
}

// Null without a holder or while the holder has no library, so callers check before use.
std::shared_ptr<Library> ExternalFolderManager::heldLibrary() const
{
    return library_ ? library_->library() : nullptr;
}

bool ExternalFolderManager::restoreAccess()
{
    ExternalFolderProviding::install(weak_from_this());
    TolvaCore::installMusicFolderProvider();
    // Starts from the default folder, which is what remains when no bookmark is stored.
    applyFolder(std::nullopt, false);
    const std::optional<QByteArray> data = VeskKitCore::Defaults::dataFor(bookmarkSetting());
    if (!data)
        return false;
    const std::optional<FolderBookmark> bookmark = FolderBookmark::decode(*data);
    const auto resolution = bookmark ? bookmark->resolve() : std::nullopt;
    if (resolution) {
        // A stale bookmark still led to the folder, so it is made anew for the path found. If that
        // fails, the old one stays stored and the folder is used all the same.
        if (resolution->stale) {
            if (const auto renewed = FolderBookmark::make(resolution->path))
                VeskKitCore::Defaults::setData(renewed->encode(), bookmarkSetting());
        }
        applyFolder(resolution->path, false);
        return true;
    }
    qCWarning(Log::import) << "The chosen library folder cannot be reached; the default folder serves until it returns";
    applyFolder(std::nullopt, true);
    // Data that does not decode would fail the same way at each attempt, so only a readable
    // bookmark is tried again.
    if (bookmark)
        scheduleRetry(*data, retryAttempts);
    return false;
}

// One attempt is a wait, a look at the bookmark on the background queue, and the result on the
// main queue. A failed attempt schedules the next with one fewer left, so 360 attempts at 10
// seconds end after about an hour of waiting.
void ExternalFolderManager::scheduleRetry(QByteArray data, int attemptsLeft)
{
    if (attemptsLeft <= 0)
        return;
    // Only while the manager lives, the same bookmark is still the one stored and the folder is still missing.
    const auto stillMissing = [data](const ExternalFolderManager& manager) {
        return manager.isExternalFolderUnavailable() && VeskKitCore::Defaults::dataFor(bookmarkSetting()) == data;
    };
    VeskKitCore::delay(retrySeconds, [weak = weak_from_this(), data, attemptsLeft, stillMissing] {
        const auto manager = weak.lock();
        if (!manager || !stillMissing(*manager))
            return;
        ImportQueues::background().async([weak, data, attemptsLeft, stillMissing] {
            const auto bookmark = FolderBookmark::decode(data);
            const auto resolution = bookmark ? bookmark->resolve() : std::nullopt;
            VeskKitCore::onMainQueue([weak, data, attemptsLeft, resolution, stillMissing] {
                const auto manager = weak.lock();
                // Asked again because the user may have chosen or reset the folder while the
                // bookmark was being resolved; a late result must not replace that choice.
                if (!manager || !stillMissing(*manager))
                    return;
                if (!resolution) {
                    manager->scheduleRetry(data, attemptsLeft - 1);
                    return;
                }
                // The folder is applied before anyone is told, so receivers that ask for it get
                // the new one.
                manager->applyFolder(resolution->path, false);
                manager->tellFolderChanged();
                if (const auto library = manager->heldLibrary())
                    library->updates().setNeedsUpdate();
            });
        });
    });
}

bool ExternalFolderManager::overlapsCurrentFolder(const QString& folder) const
{
    const std::optional<QUrl> current = KernelStorage::musicFolderURL();
    if (!current)
        return false;
    const QString currentPath = ImportPaths::resolved(current->toLocalFile());
    const QString picked = ImportPaths::resolved(folder);
    // Choosing the current folder again is allowed; only one folder inside the other is refused.
    if (currentPath == picked)
        return false;
    // The added slash keeps the comparison to whole names: with /m/Tolva current, /m/Tolva/a
    // overlaps but /m/Tolva2 does not.
    return picked.startsWith(currentPath + u'/') || currentPath.startsWith(picked + u'/');
}

// Gives either the reason for a refusal or the bookmark to store, and changes nothing itself, so
// both forms of chooseFolder can stop on a refusal with the old folder still in force.
std::variant<ExternalFolderManager::Choice, FolderBookmark> ExternalFolderManager::examine(const QString& folder) const
{
    if (!QFileInfo(folder).isDir())
        return Choice::notAFolder;
    if (overlapsCurrentFolder(folder))
        return Choice::overlaps;
    std::optional<FolderBookmark> bookmark = FolderBookmark::make(folder);
    if (!bookmark) {
        qCWarning(Log::import).noquote() << "The library folder stays as it was:" << folder << "cannot be examined";
        return Choice::bookmarkFailed;
    }
    return std::move(*bookmark);
}

// Switches without moving files: what lies in the former folder stays there.
ExternalFolderManager::Choice ExternalFolderManager::chooseFolder(const QString& folder)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const std::variant<Choice, FolderBookmark> examined = examine(folder);
    if (const Choice* refused = std::get_if<Choice>(&examined))
        return *refused;
    VeskKitCore::Defaults::setData(std::get<FolderBookmark>(examined).encode(), bookmarkSetting());
    applyFolder(ImportPaths::resolved(folder), false);
    finishFolderChange();
    return Choice::selected;
}

// With migration this returns before the move is done, and `done` is called later on the main
// queue. A refusal, or a choice without migration, calls it before returning.
void ExternalFolderManager::chooseFolder(const QString& folder, bool migrate, std::function<void(Choice)> done)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!migrate) {
        const Choice choice = chooseFolder(folder);
        if (done)
            done(choice);
        return;
    }
    const std::variant<Choice, FolderBookmark> examined = examine(folder);
    if (const Choice* refused = std::get_if<Choice>(&examined)) {
        if (done)
            done(*refused);
        return;
    }
    ImportQueues::background().async([weak = weak_from_this(), folder, bookmark = std::get<FolderBookmark>(examined),
                                      done = std::move(done)] {
        // Gone before the move began: nothing moves. Once begun, the move is kept whole.
        const auto manager = weak.lock();
        if (!manager)
            return;
        const Choice choice = manager->migrateInto(folder, bookmark);
        // The block holds the manager weakly. If it has ended by then, the change is not
        // announced, but `done` still gets the outcome.
        VeskKitCore::onMainQueue([weak, choice, done] {
            const auto living = weak.lock();
            if (living && choice == Choice::selected)
                living->finishFolderChange();
            if (done)
                done(choice);
        });
    });
}

ExternalFolderManager::Choice ExternalFolderManager::migrateInto(const QString& folder, const FolderBookmark& bookmark)
{
    TOLVA_ASSERT_OFF_MAIN_THREAD();
    // Bookmark, folder and flag are saved before the new folder takes effect, since all three are
    // needed to restore the earlier state. An absent bookmark is restored as absent.
    const std::optional<QByteArray> previous = VeskKitCore::Defaults::dataFor(bookmarkSetting());
    const std::optional<QUrl> previousFolder = currentFolderURL();
    const bool previouslyUnavailable = isExternalFolderUnavailable();
    VeskKitCore::Defaults::setData(bookmark.encode(), bookmarkSetting());
    applyFolder(ImportPaths::resolved(folder), false);
    if (!migrateDefaultFolder(ImportPaths::resolved(folder))) {
        // Everything moved was put back: the previous folder stays the library folder.
        VeskKitCore::Defaults::setData(previous, bookmarkSetting());
        applyFolder(previousFolder ? std::optional<QString>(previousFolder->toLocalFile()) : std::nullopt, previouslyUnavailable);
        return Choice::migrationFailed;
    }
    return Choice::selected;
}

// False also when there is no default folder; none when the folder could not be fully listed and
// no audio was met.
std::optional<bool> ExternalFolderManager::defaultFolderHoldsMusic()
{
    const std::optional<QString> folder = defaultFolder();
    if (!folder)
        return false;
    return folderContainsAudio(*folder);
}

// Moves the entries of the default folder, not those of a formerly chosen one, into a subfolder of
// the new folder, then gives the library's songs their new paths. True also when there is nothing
// to move: no default folder, one that is a user directory, or the same folder chosen.
bool ExternalFolderManager::migrateDefaultFolder(const QString& newFolder)
{
    const std::optional<QString> source = defaultFolder();
    if (!source || !QFileInfo(*source).isDir() || isUserDirectory(*source)
        || ImportPaths::resolved(*source) == ImportPaths::resolved(newFolder))
        return true;
    const QString destination = newFolder + u'/' + QString::fromLatin1(oldFolderName);
    if (!QDir().mkpath(destination))
        return false;
    // `moved` lists the renames that putBack can reverse. `rekeyed` also holds files whose equal
    // was already at the destination, because their songs must follow to that file.
    std::vector<std::pair<QString, QString>> moved;
    std::vector<std::pair<QString, QString>> rekeyed;
    bool failed = false;
    QString failedName;
    const QStringList entries = QDir(*source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        // Hidden entries and this text file stay behind and do not count as a failure.
        if (name.startsWith(u'.') || name == QStringLiteral("Your Tolva Folder.txt"))
            continue;
        const QString from = *source + u'/' + name;
        QString to = destination + u'/' + name;
        if (QFileInfo::exists(to)) {
            if (QFileInfo(from).isFile() && FileStore::contentsEqual(from, to)) {
                QFile::remove(from);
                rekeyed.emplace_back(from, to);
                continue;
            }
            // An entry of the same name that is a folder or has other contents keeps its place,
            // and the arriving one gets a free name. Renaming onto an existing file would replace
            // it without a word.
            to = FileStore::uniqueDestination(to);
        }
        // A folder moves whole with one rename, so only top-level entries are handled here. The
        // first that cannot be renamed ends the loop.
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
            failed = true;
            failedName = from;
            break;
        }
        moved.emplace_back(from, to);
        rekeyed.emplace_back(from, to);
    }
    if (failed) {
        putBack(moved);
        qCWarning(Log::import).noquote() << "Migration failed: a file could not be moved:" << failedName;
        return false;
    }
    // Without a library there are no songs to follow, and the move stands as it is.
    if (const auto library = heldLibrary()) {
        std::vector<std::pair<QString, QString>> pairs;
        bool listed = true;
        for (const auto& [from, to] : rekeyed) {
            const QString oldRelative = QFileInfo(from).fileName();
            const QString newRelative = QString::fromLatin1(oldFolderName) + u'/' + QFileInfo(to).fileName();
            // Paths are relative to the library folder. Song.mp3 becomes Song.mp3 under
            // oldFolderName, or the free name it was given there.
            pairs.emplace_back(oldRelative, newRelative);
            if (QFileInfo(to).isDir()) {
                // The files as the library's update names them.
                const qsizetype prefix = QFile::encodeName(to).size();
                FolderWalk::Visitor visitor;
                visitor.file = [&](const FolderWalk::Entry& entry) {
                    // The prefix is counted in bytes because the entry's path is bytes; a letter
                    // such as "é" takes two in UTF-8 but one in a QString. For a moved folder A
                    // holding x.mp3, the rest is "/x.mp3", which is added to both the old and the
                    // new name of A.
                    const QString inner = QFile::decodeName(entry.path.mid(prefix));
                    pairs.emplace_back(oldRelative + inner, newRelative + inner);
                };
                const FolderWalk::Outcome outcome = FolderWalk::walk(to, FolderWalk::libraryRules, visitor);
                if (!outcome.complete()) {
                    qCWarning(Log::import).noquote() << "Migration failed: a moved folder cannot be listed:" << outcome.describe();
                    listed = false;
                    break;
                }
            }
        }
        // Songs left under their old names would read as missing: nothing moves unless all can follow.
        if (!listed) {
            putBack(moved);
            return false;
        }
        // Comes last, when all pairs are known. An exception here undoes the renames, so files and
        // songs keep matching names.
        try {
            library->mirror().rekeyOrganizedSongs(pairs);
        } catch (const std::exception& error) {
            qCWarning(Log::import).noquote() << "Migration failed: the songs could not follow their files:" << error.what();
            putBack(moved);
            return false;
        }
    }
    return true;
}

void ExternalFolderManager::tellFolderChanged()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // The library is told before the signal goes out, so receivers find it already aware of the
    // new folder.
    if (const auto library = heldLibrary())
        library->updates().handleExternalFolderChanged();
    emit events_->folderChanged();
}

void ExternalFolderManager::finishFolderChange()
{
    tellFolderChanged();
    if (const auto library = heldLibrary())
        library->updates().requestUpdate(false, false, false, true);
}

// Clearing the flag and the bookmark also ends a pending retry, since stillMissing then fails.
void ExternalFolderManager::clearExternalFolder()
{
    applyFolder(std::nullopt, false);
    VeskKitCore::Defaults::setData(std::nullopt, bookmarkSetting());
}

void ExternalFolderManager::resetToDefaultFolder()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Read before clearing, which would make it false. If the default folder was already serving
    // by choice, nothing is announced.
    const bool wasUsing = isUsingExternalFolder();
    clearExternalFolder();
    if (wasUsing)
        finishFolderChange();
}

// True once one audio file is found, false when the whole folder was listed without any, none when
// part of it could not be listed.
std::optional<bool> ExternalFolderManager::folderContainsAudio(const QString& folder)
{
    bool found = false;
    FolderWalk::Visitor visitor;
    // After the first hit no further file is examined, and the folder visitor lets no further
    // folder be entered.
    visitor.file = [&](const FolderWalk::Entry& entry) { found = found || AudioFiles::isAudioFile(QFile::decodeName(entry.path)); };
    visitor.folder = [&](const FolderWalk::Entry&) { return !found; };
    const FolderWalk::Outcome outcome = FolderWalk::walk(folder, FolderWalk::libraryRules, visitor);
    // Checked before completeness: one audio file settles the answer even if some folder could not
    // be read.
    if (found)
        return true;
    if (!outcome.complete()) {
        qCWarning(Log::import).noquote() << "Cannot tell whether a folder holds music:" << outcome.describe();
        return std::nullopt;
    }
    return false;
}

} // namespace Tolva
