/*
 * Carries out the user's edits of playlists and moves them to and from M3U files. New playlists
 * are appended to the manager's user group; deletions and moves copy a group, change the copy and
 * hand it back whole. Edits of the user group end in `playlistsDidChange`, which announces and
 * stores the result. Prompts and alerts finish their work in callbacks that hold weak references,
 * since the helper or the playlist may be gone by the time the user answers. File work runs on
 * `files_` and returns to the main queue before it touches playlists or calls a completion.
 */
#include "TolvaCore/Lists/PlaylistsHelper.h"

#include "TolvaCore/Foundation/AlertPresenting.h"
#include "TolvaCore/Foundation/CoreLabels.h"
#include "TolvaCore/Foundation/Notices.h"
#include "TolvaCore/Library/Library.h"
#include "TolvaCore/Lists/LibraryListManager.h"
#include "TolvaCore/Lists/PlaylistPrompting.h"
#include "TolvaCore/Lists/UtilityListOrder.h"
#include "TolvaCore/PlaylistFiles/PlaylistFileMatcher.h"
#include "TolvaCore/PlaylistFiles/PlaylistFileReader.h"
#include "TolvaCore/PlaylistFiles/PlaylistFileWriter.h"
#include "TolvaCore/Playlists/SmartPlaylist.h"
#include "TolvaKernel/KernelStorage.h"
#include "TolvaModel/Defaults/DefaultsKeys.h"
#include "TolvaModel/Entities/MediaEntity.h"
#include "TolvaModel/Entities/Song.h"

#include "VeskKitCore/Console.h"
#include "VeskKitCore/Dispatch/Dispatch.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"
#include "VeskKitCore/Storage/AtomicFile.h"
#include "VeskKitCore/Text/LocalizedStrings.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <limits>

namespace Tolva {

namespace {

QString text(const char* key, const char* table)
{
    return VeskKitCore::localizedString(QString::fromLatin1(key), QString::fromLatin1(table));
}

// The name fills the format's one placeholder; it is never read as a format itself.
QString withName(const QString& format, const QString& name)
{
    QString result = format;
    // Returning here keeps the name from being searched in turn: "Delete %@?" with the name "50%1"
    // gives "Delete 50%1?". A format without a placeholder comes back unchanged.
    if (const qsizetype at = result.indexOf(QStringLiteral("%@")); at >= 0)
        return result.replace(at, 2, name);
    if (result.contains(QStringLiteral("%1")))
        return result.arg(name);
    return result;
}

// A list is hidden only when it is a smart list marked optional whose cached songs are empty.
// Positions passed to `moveUtilityList` count shown lists, so they must go through `shownIndex`
// before they index the group.
bool isShown(const PlaylistPtr& list)
{
    const auto smart = std::dynamic_pointer_cast<SmartPlaylist>(list);
    return !smart || !(smart->description().isOptional && smart->cachedSongs().empty());
}

// The group index of the shown list at `position`, none when there is none.
std::optional<std::size_t> shownIndex(const PlaylistList& lists, qint64 position)
{
    if (position < 0)
        return std::nullopt;
    // With A, a hidden B, and C, position 0 gives index 0, position 1 gives index 2, and position
    // 2 gives none.
    qint64 seen = 0;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (!isShown(lists[i]))
            continue;
        if (seen++ == position)
            return i;
    }
    return std::nullopt;
}

// Empty when there is no music folder or its URL isn't a local file.
QString musicFolderPath()
{
    const auto url = KernelStorage::musicFolderURL();
    return url && url->isLocalFile() ? url->toLocalFile() : QString();
}

} // namespace

// The helper has to live in a shared_ptr: its callbacks start from `weak_from_this`, which would
// be empty otherwise and make them do nothing.
std::shared_ptr<PlaylistsHelper> PlaylistsHelper::make(std::shared_ptr<PlaylistPrompting> prompts,
                                                       std::shared_ptr<AlertPresenting> alerts)
{
    return std::shared_ptr<PlaylistsHelper>(new PlaylistsHelper(std::move(prompts), std::move(alerts)));
}

// Missing prompts are replaced by the silent ones, so `prompts_` is used without a check.
// `alerts_` has no such fallback and may stay null.
PlaylistsHelper::PlaylistsHelper(std::shared_ptr<PlaylistPrompting> prompts, std::shared_ptr<AlertPresenting> alerts)
    : prompts_(prompts ? std::move(prompts) : PlaylistPrompting::silent()), alerts_(std::move(alerts)),
      files_(CoreLabels::queueLabel(QStringLiteral(".playlists.files"))) {}

// Both are held weakly, so the helper keeps neither alive. Until this is called, edits that need
// the manager return without doing anything.
void PlaylistsHelper::setManager(std::weak_ptr<LibraryListManager> manager, std::weak_ptr<Library> library)
{
    std::lock_guard lock(mutex_);
    manager_ = std::move(manager);
    library_ = std::move(library);
}

// The lock turns the weak pointer into a strong one that lasts for the caller's whole edit; null
// means the manager has gone, and callers give up then.
std::shared_ptr<LibraryListManager> PlaylistsHelper::manager() const
{
    std::lock_guard lock(mutex_);
    return manager_.lock();
}

std::shared_ptr<LibraryAccess> PlaylistsHelper::libraryAccess() const
{
    std::lock_guard lock(mutex_);
    const auto library = library_.lock();
    return library ? library->access() : nullptr;
}

// Call this after the manager has taken the edit, because the user group to be stored is read back
// from it here. The announcement waits for a later turn of the main queue, while the storing is
// started at once.
void PlaylistsHelper::playlistsDidChange()
{
    const auto manager = this->manager();
    if (!manager)
        return;
    VeskKitCore::onMainQueue([weak = std::weak_ptr<LibraryListManager>(manager)] {
        if (auto living = weak.lock())
            living->notifyPlaylistsUpdated(false);
    });
    std::shared_ptr<Library> library;
    {
        // The lock covers the pointer alone and is released before the library is called, so code
        // reached from there can take `mutex_` again.
        std::lock_guard lock(mutex_);
        library = library_.lock();
    }
    if (!library)
        return;
    library->setNeedsSave();
    library->storeUserPlaylists(manager->playlists().user);
}

// The completion gets true only when a playlist was made; cancelling, a blank name, or a helper or
// manager that has gone gives false. The songs are captured by value and stay as they were when
// the prompt opened.
void PlaylistsHelper::showNewPlaylistAlert(const SongList& songs, std::function<void(bool)> completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    PlaylistPrompting::TextPrompt prompt{text("Playlist.New", "Playlist"), text("Playlist.Name", "Playlist"), QString(),
                                         text("Create", "Localizable"), text("Cancel", "Localizable")};
    prompts_->askForText(prompt, [self = weak_from_this(), songs, completion](std::optional<QString> answer) {
        bool created = false;
        const auto helper = self.lock();
        // Trimming only tests for a blank answer; the name keeps the spaces that were typed around
        // it.
        if (helper && answer && !answer->trimmed().isEmpty()) {
            const QString name = newPlaylistName(*answer);
            created = helper->createPlaylist(name, songs) != nullptr;
        }
        if (completion)
            completion(created);
    });
}

QString PlaylistsHelper::newPlaylistName(const QString& typed)
{
    // What was typed first is what names it: a long name loses its end, never its start.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, typed);
    // Counts whole graphemes, so an emoji built from several code units is one step and isn't
    // split. If the limit were 3, "ab" would run out of boundaries and return as typed, and "abcd"
    // would stop at position 3 and give "abc".
    for (int kept = 0; kept < ArchivablePlaylist::maximumArchivedNameLength; ++kept)
        if (graphemes.toNextBoundary() < 0)
            return typed;
    return typed.left(graphemes.position());
}

// Returns null, with nothing appended, when the manager has gone. `importM3U` and the new playlist
// prompt both end here.
UserPlaylistPtr PlaylistsHelper::createPlaylist(const QString& name, const SongList& songs)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto manager = this->manager();
    if (!manager)
        return nullptr;
    auto playlist = std::make_shared<UserPlaylist>(name, songs, libraryAccess());
    manager->appendUserPlaylists({playlist});
    playlistsDidChange();
    return playlist;
}

// Makes a user playlist of the songs held at this moment, whatever kind of list the source is. The
// name is kept as it is, where `duplicatePlaylist` counts it up.
UserPlaylistPtr PlaylistsHelper::copyPlaylist(const Playlist& playlist)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto manager = this->manager();
    if (!manager)
        return nullptr;
    auto copy = std::make_shared<UserPlaylist>(playlist.name(), playlist.songs(), libraryAccess());
    manager->appendUserPlaylists({copy});
    playlistsDidChange();
    return copy;
}

// Counts up a number at the end of the name or starts at 2: "Mix" gives "Mix 2", "Mix 2" gives
// "Mix 3", and no name gives "Playlist 2". The result isn't checked against existing playlists.
QString PlaylistsHelper::duplicateName(const std::optional<QString>& name)
{
    QString base = name.value_or(QStringLiteral("Playlist"));
    // The text after the last space, or the whole name when it has none. It is empty after a
    // trailing space, which then counts as no number.
    const QString piece = base.mid(base.lastIndexOf(QLatin1Char(' ')) + 1);
    qint64 number = 2;
    bool allDigits = !piece.isEmpty();
    // Only the digits 0 to 9 pass, so "-5", which toLongLong would read as a number, stays part of
    // the name.
    for (QChar c : piece)
        allDigits = allDigits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool fits = false;
    const qint64 value = allDigits ? piece.toLongLong(&fits) : 0;
    // Larger numbers are taken as part of the name: "Mix 199" gives "Mix 200", but "Mix 200" gives
    // "Mix 200 2". Digits too long for 64 bits fail `fits` and are treated the same way.
    if (allDigits && fits && value <= 199) {
        const QString suffix = QLatin1Char(' ') + piece;
        // A name that is nothing but a number has no space before it, so it is kept whole: "7"
        // gives "7 8".
        if (base.endsWith(suffix))
            base.chop(suffix.size());
        number = value + 1;
    }
    return base + QLatin1Char(' ') + QString::number(number);
}

UserPlaylistPtr PlaylistsHelper::duplicatePlaylist(const Playlist& playlist)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto manager = this->manager();
    if (!manager)
        return nullptr;
    auto copy = std::make_shared<UserPlaylist>(duplicateName(playlist.name()), playlist.songs(), libraryAccess());
    manager->appendUserPlaylists({copy});
    playlistsDidChange();
    return copy;
}

void PlaylistsHelper::showRenameAlert(const PlaylistPtr& playlist)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (!playlist)
        return;
    PlaylistPrompting::TextPrompt prompt{text("Playlist.Rename", "Playlist"), text("Playlist.Name", "Playlist"),
                                         playlist->name().value_or(QString()), text("Rename", "Localizable"),
                                         text("Cancel", "Localizable")};
    // The prompt doesn't keep the playlist alive; if it has gone by the time of the answer, the
    // answer is dropped.
    prompts_->askForText(prompt, [self = weak_from_this(), weak = std::weak_ptr<Playlist>(playlist)](std::optional<QString> answer) {
        const auto living = weak.lock();
        const auto helper = self.lock();
        if (!answer || !living || !helper)
            return;
        living->setName(*answer);
        helper->playlistsDidChange();
    });
}

void PlaylistsHelper::showDeleteAlert(const UserPlaylistPtr& playlist, std::function<void()> handler)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto manager = this->manager();
    if (!manager || !playlist)
        return;
    // Only a playlist now in the user group, matched as the same object, is asked about; for any
    // other the method returns without an alert or a call to the handler.
    const PlaylistList user = manager->playlists().user;
    if (std::find(user.begin(), user.end(), playlist) == user.end())
        return;
    AlertDescription alert;
    alert.title = withName(text("Alert.ConfirmDeletePlaylist.Title", "Library"), playlist->name().value_or(QString()));
    alert.message = text("Alert.ConfirmDeletePlaylist.Message", "Library");
    // The handler runs before the deletion, so it can still find the playlist in its group. It
    // runs even when the playlist or the helper has gone meanwhile.
    alert.buttons.push_back({text("Delete", "Localizable"), AlertDescription::Button::Style::destructive,
                             [self = weak_from_this(), weak = std::weak_ptr<UserPlaylist>(playlist), handler] {
                                 if (handler)
                                     handler();
                                 const auto helper = self.lock();
                                 if (auto living = weak.lock(); living && helper)
                                     helper->deletePlaylist(living);
                             }});
    alert.buttons.push_back({text("Cancel", "Localizable"), AlertDescription::Button::Style::cancel, {}});
    presentAlert(alerts_.get(), alert);
}

void PlaylistsHelper::deletePlaylist(const UserPlaylistPtr& playlist)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto manager = this->manager();
    if (!manager)
        return;
    // Looks the playlist up again in a fresh copy, since the group may have changed while the
    // alert was open. If it is no longer there, nothing is stored or announced.
    PlaylistList user = manager->playlists().user;
    const auto found = std::find(user.begin(), user.end(), playlist);
    if (found == user.end())
        return;
    user.erase(found);
    manager->setUserPlaylists(std::move(user));
    playlistsDidChange();
}

void PlaylistsHelper::addAll(const SongList& songs, UserPlaylist& playlist)
{
    // The playlist announces and stores its own edits.
    playlist.addSongs(songs);
}

// Every target playlist is decided on its own, so one call can add to some at once and show an
// alert for each of the others.
void PlaylistsHelper::add(const SongList& songs, const std::vector<UserPlaylistPtr>& playlists)
{
    TOLVA_ASSERT_MAIN_THREAD();
    if (songs.empty() || playlists.empty())
        return;
    for (const UserPlaylistPtr& playlist : playlists) {
        if (!playlist)
            continue;
        const SongList current = playlist->songs();
        // Compares with what the playlist holds now. A song given twice in `songs` but absent from
        // the playlist isn't seen as a duplicate, and both go in.
        const EntitySet<Song> present(current.begin(), current.end());
        SongList fresh;
        for (const SongPtr& song : songs) {
            if (!present.contains(song))
                fresh.push_back(song);
        }
        // Equal sizes mean none of the songs is present yet, so no question is needed. With 5
        // songs of which 2 are present, `fresh` has 3 and the alert follows: adding puts in 5,
        // skipping puts in 3, cancelling none.
        if (fresh.size() == songs.size()) {
            addAll(songs, *playlist);
            continue;
        }
        AlertDescription alert;
        alert.title = text("Alert.AddDuplicates.Title", "Library");
        alert.message = text("Alert.AddDuplicates.Message", "Library");
        const std::weak_ptr<UserPlaylist> weak = playlist;
        alert.buttons.push_back({text("Alert.AddDuplicates.Add", "Library"), AlertDescription::Button::Style::standard,
                                 [weak, songs] {
                                     if (auto living = weak.lock())
                                         addAll(songs, *living);
                                 }});
        alert.buttons.push_back({text("Alert.AddDuplicates.Skip", "Library"), AlertDescription::Button::Style::standard,
                                 [weak, fresh] {
                                     if (auto living = weak.lock())
                                         addAll(fresh, *living);
                                 }});
        alert.buttons.push_back({text("Cancel", "Localizable"), AlertDescription::Button::Style::cancel, {}});
        presentAlert(alerts_.get(), alert);
    }
}

void PlaylistsHelper::removeSong(qint64 index, UserPlaylist& playlist)
{
    playlist.removeAt(index);
}

// The indexes go over in one call; removed one at a time, taking out index 1 would shift index 3
// to 2.
void PlaylistsHelper::removeSongs(std::vector<qint64> indexes, UserPlaylist& playlist)
{
    TOLVA_ASSERT_MAIN_THREAD();
    playlist.removeAt(std::move(indexes));
}

void PlaylistsHelper::moveSong(qint64 from, qint64 to, UserPlaylist& playlist)
{
    TOLVA_ASSERT_MAIN_THREAD();
    playlist.moveFrom(from, to);
}

void PlaylistsHelper::moveUserPlaylist(qint64 from, qint64 to)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto manager = this->manager();
    if (!manager || from == to)
        return;
    PlaylistList user = manager->playlists().user;
    const auto count = static_cast<qint64>(user.size());
    // Both ends must lie inside the group as it stands. After the erase, the largest allowed `to`
    // equals the new size, which is still a valid place to insert.
    if (from < 0 || to < 0 || from >= count || to >= count)
        return;
    PlaylistPtr moving = user[static_cast<std::size_t>(from)];
    // `to` is the position the playlist ends up at. Moving 0 to 2 in A B C D leaves B C D after
    // the erase, and the insert gives B C A D.
    user.erase(user.begin() + from);
    user.insert(user.begin() + to, std::move(moving));
    manager->setUserPlaylists(std::move(user));
    playlistsDidChange();
}

// Both positions count only the lists shown. Hidden ones keep their place among the others in the
// group and in the stored order.
void PlaylistsHelper::moveUtilityList(qint64 from, qint64 to)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const auto manager = this->manager();
    if (!manager || from == to || to < 0)
        return;
    PlaylistList utility = manager->playlists().utility;
    const auto source = shownIndex(utility, from);
    if (!source)
        return;
    PlaylistPtr moving = utility[*source];
    utility.erase(utility.begin() + static_cast<qsizetype>(*source));
    // The destination is sought after the erase. In A, a hidden B, C and D, moving 0 to 1 leaves B
    // C D, where shown position 1 is D, and gives B C A D. A position past the last shown list
    // finds none and puts the list at the end.
    if (const auto destination = shownIndex(utility, to))
        utility.insert(utility.begin() + static_cast<qsizetype>(*destination), std::move(moving));
    else
        utility.push_back(std::move(moving));
    // The keys must be taken before the next line moves `utility` away. This order lives in the
    // defaults and not with the user playlists, so `playlistsDidChange` isn't used and the library
    // isn't asked to save.
    VeskKitCore::Defaults::setArray(UtilityListOrder::keys(utility), DefaultsKey::utilityPlaylistOrder());
    manager->setUtilityLists(std::move(utility));
    VeskKitCore::onMainQueue([weak = std::weak_ptr<LibraryListManager>(manager)] {
        if (auto living = weak.lock())
            living->notifyPlaylistsUpdated(false);
    });
}

// Null songs are left out. A song without a title goes by its file name, and the album artist is
// preferred to the song's artist, as in "Blue - Ann". It uses no state of the helper, which lets
// `exportM3U` run it on the file queue.
QString PlaylistsHelper::m3uText(const SongList& songs, const QString& musicFolder)
{
    std::vector<PlaylistFileWriter::Item> items;
    items.reserve(songs.size());
    for (const SongPtr& song : songs) {
        if (!song)
            continue;
        const QUrl url = song->assetUrl();
        QString title = song->title().value_or(url.fileName());
        if (const auto artist = song->albumArtistName() ? song->albumArtistName() : song->artistName())
            title += QStringLiteral(" - ") + *artist;
        const QString location = url.isLocalFile() ? PlaylistFileWriter::locationFor(url.toLocalFile(), musicFolder)
                                                   : url.toString(QUrl::FullyEncoded);
        items.push_back({location, title, song->playbackDuration()});
    }
    return PlaylistFileWriter::text(items);
}

void PlaylistsHelper::exportM3U(const Playlist& playlist, std::function<void(std::optional<QString>)> completion)
{
    TOLVA_ASSERT_MAIN_THREAD();
    const QString path = QDir(QDir::tempPath())
                             .filePath(PlaylistFileWriter::safeFileName(playlist.name().value_or(QStringLiteral("playlist"))) +
                                       QStringLiteral(".m3u"));
    // The songs are taken here, on the main thread, so later edits of the playlist don't change
    // the file being written.
    files_.async([prompts = std::weak_ptr<PlaylistPrompting>(prompts_), path, songs = playlist.songs(), completion] {
        std::optional<QString> written;
        QString failure;
        try {
            VeskKitCore::AtomicFile::write(path, m3uText(songs, musicFolderPath()).toUtf8());
            written = path;
        } catch (const VeskKitCore::StorageError& error) {
            failure = error.message();
        }
        // Prompts and the completion belong to the main thread, so the outcome is carried back
        // there. The completion gets the path, or none after a failure, even when the prompts have
        // gone.
        VeskKitCore::onMainQueue([prompts, written, failure, completion] {
            const auto living = prompts.lock();
            if (written) {
                if (living)
                    living->offerFile(*written);
            } else {
                VeskKitCore::printLine(QStringLiteral("Failed to write M3U file: ") + failure);
                if (living)
                    living->showFailure(failure);
            }
            if (completion)
                completion(written);
        });
    });
}

// Matches the file's entries to the library's songs on the file queue, then makes the playlist on
// the main queue. The completion gets null when the helper or the manager has gone by then.
void PlaylistsHelper::importM3U(const QString& filePath, std::function<void(UserPlaylistPtr)> completion)
{
    std::weak_ptr<Library> weakLibrary;
    {
        std::lock_guard lock(mutex_);
        weakLibrary = library_;
    }
    files_.async([self = weak_from_this(), filePath, weakLibrary, completion] {
        std::vector<PlaylistFileEntry> entries;
        try {
            entries = PlaylistFileReader::read(filePath);
        } catch (const PlaylistFileError& error) {
            // An unreadable file gives a playlist without songs; the user who chose it is told.
            Notices::post(Notice::Kind::requestRefused, "Notices.PlaylistFileUnreadable",
                          filePath + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        }
        SongList matched;
        // Without a library nothing is matched, and the playlist is still made, with no songs.
        if (auto library = weakLibrary.lock()) {
            matched = PlaylistFileMatcher(library->lookups().cachedDatabaseSongs()).songs(entries);
            // This may be the last strong reference to the library. Moving it into an empty task
            // on the main queue lets the library end there and not on the file queue.
            VeskKitCore::onMainQueue([last = std::move(library)] {});
        }
        // Locked on the main thread only: the helper never ends on its own file queue.
        VeskKitCore::onMainQueue([self, filePath, matched = std::move(matched), completion] {
            const auto helper = self.lock();
            // The name is the file name up to its last dot: "Road.Trip.m3u" makes "Road.Trip".
            UserPlaylistPtr playlist = helper ? helper->createPlaylist(QFileInfo(filePath).completeBaseName(), matched) : nullptr;
            if (completion)
                completion(playlist);
        });
    });
}

// Takes the first path only and reports to no completion; an empty vector does nothing.
void PlaylistsHelper::importM3U(const std::vector<QString>& filePaths)
{
    if (!filePaths.empty())
        importM3U(filePaths.front());
}

} // namespace Tolva
