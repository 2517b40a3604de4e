#pragma once

#include <memory>

namespace Tolva {

class AlertPresenting;
class LibraryAccess;
class LibraryActions;
class LibraryBackupManager;
class ArtworkDatabase;
class FakeArtworkGenerator;
class ImageManager;
class IntentArtworkProviding;
class ExternalFolderManager;
class FolderSubscriptionSessions;
class LibraryHolder;
class LibraryStats;
class ListeningHistory;
class ListeningStats;
class LocalFileImporter;
class LyricsFetcher;
class MetadataWriter;
class LibraryRecoveryPresenter;
class LibraryValidationManager;
class PlaylistsHelper;

// The core's services, made by the launch in this order and owned by it for the program's run. A part is
// handed the members it uses through its constructor, never the whole; only the launch reads it whole.
// Made and read on the main thread.
struct CoreServices {
    // Filled by the library as it is made, for the parts made before it.
    std::shared_ptr<LibraryHolder> libraryHolder;
    // The library's answers over the holder, for the intents' handler; also installed for the archived
    // songs and playlists, which are decoded without an owner to hand it to.
    std::shared_ptr<LibraryAccess> libraryAccess;
    // The program's alerts over its windows, for each core part that asks the user something: the
    // playlists helper, the library's deletions, the likes, the player and scrobbling.
    std::shared_ptr<AlertPresenting> alerts;
    // Rewrites the songs' files for the editors, the player's measured gains and the lyrics; the
    // importer reads each rewritten file again. Queued rewrites hold it.
    std::shared_ptr<MetadataWriter> metadataWriter;
    // The lyrics providers the editors and the lyrics panels ask; the window's progress panel shows
    // their searches. A search holds it until it ends.
    std::shared_ptr<LyricsFetcher> lyricsFetcher;
    // The library folder the user chose; restored before anything reads the music folder. Workers hold
    // it weakly.
    std::shared_ptr<ExternalFolderManager> folders;
    // The user's playlist edits; handed the list manager as the library makes it.
    std::shared_ptr<PlaylistsHelper> playlists;
    // The library's snapshots, reached by its database hooks, the launch snapshot and the recovery offer.
    std::shared_ptr<LibraryBackupManager> backups;
    // The counts the library is checked against when it opens.
    std::shared_ptr<LibraryValidationManager> validation;
    // The way back to a backup, made once the library is; the menu's "Restore from Backup" asks it.
    std::shared_ptr<LibraryRecoveryPresenter> recovery;
    // The user's likes, hides and shuffle skips, from the menus, pages, drops, car screen and intents.
    std::shared_ptr<LibraryActions> libraryActions;
    // The artwork pipeline, made before the library: its index, the placeholder pictures, the image
    // manager (whose events tell the screens to reload artwork) and the intents' artwork, handed to the
    // intents' handler.
    std::shared_ptr<ArtworkDatabase> artworkDatabase;
    std::shared_ptr<FakeArtworkGenerator> fakeArtwork;
    std::shared_ptr<ImageManager> images;
    std::shared_ptr<IntentArtworkProviding> intentArtwork;
    // Files into the library, made once the library is: the opened files, the menus' Organize Folder,
    // folder pulls, the browser server and nearby devices; the end of the program stops it.
    std::shared_ptr<LocalFileImporter> importer;
    // The folder subscriptions' sessions, made with the folder pulls' downloader; the folder source menus
    // and removals get it.
    std::shared_ptr<FolderSubscriptionSessions> folderSubscriptions;
    // What the user listened to, made once the play tracker is: the history follows the tracker's
    // sessions, the totals follow the history, and the library's rankings read both (declared after
    // them, so they go first). Saved as they change and at quit; the diagnostics window reads them.
    std::shared_ptr<ListeningHistory> history;
    std::shared_ptr<ListeningStats> listeningTotals;
    std::shared_ptr<LibraryStats> libraryStats;
};

} // namespace Tolva
