/*
 * Works out what a sync run will do, without doing it: planRun compares a snapshot of the local
 * library with the received one and returns a SyncPlan of songs to fetch, merge, send or delete,
 * along with status reports and the updated profile. Planner::run picks one of three paths. The
 * one-way and two-way paths call buildManifests first, because the later steps read the scoped
 * library, the manifests and the index it sets; restore prepares its own. Reports are added in
 * call order, so the order of the steps is also the order of the lines.
 */
#include "TolvaCore/Sync/SyncRunPlan.h"

#include "TolvaCore/Library/Export/LocalLibraryManifest.h"
#include "TolvaCore/Nearby/Transport/SyncSupport.h"
#include "TolvaCore/Sync/LocalSongIndex.h"
#include "TolvaCore/Sync/ReceivedLibrary.h"

#include "TolvaKernel/Sync/ManifestDiffer.h"
#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include <QHash>

#include <algorithm>

namespace Tolva::Sync {

namespace {

// Two decimals for the status lines: 1.237 becomes "1.24".
QString seconds(double value)
{
    return QString::asprintf("%.2f", value);
}

// The asset URLs of the received songs named by the entries, in the library's order.
QList<QUrl> remoteURLs(const PortableLibrary& remote, const QList<SongManifestEntry>& entries)
{
    // The entries serve as a set to look up in, and the library is what gets walked; an entry
    // whose identifier no received song carries therefore yields no URL.
    const QSet<QString> wanted = entryValues(entries, &SongManifestEntry::identifier);
    QList<QUrl> urls;
    for (const SongList& section : remote.sortedSongs())
        for (const SongPtr& song : section)
            if (wanted.contains(song->identifier()))
                urls.append(song->assetUrl());
    return urls;
}

// Compares the number of manifest entries with the number of distinct identifiers in the library,
// then looks each entry up. With 3 entries against 4 songs it fails at once; with 3 against 3 it
// still fails if one entry names a song the library lacks. An empty manifest fits an empty
// library.
bool namesSongsOf(const LibraryManifest& manifest, const PortableLibrary& library)
{
    QSet<QString> identifiers;
    for (const SongList& section : library.sortedSongs())
        for (const SongPtr& song : section)
            identifiers.insert(song->identifier());
    if (qsizetype(manifest.songs.size()) != identifiers.size())
        return false;
    return std::ranges::all_of(manifest.songs, [&](const SongManifestEntry& entry) { return identifiers.contains(entry.identifier); });
}

// Holds the state of one planning pass. run() moves the plan out at the end, so a Planner serves
// for a single run. The request's profile must be set when its kind is profile, since the paths
// dereference it.
class Planner {
public:
    Planner(const SyncRequest& request, const LocalSnapshot& local, const std::shared_ptr<const PortableLibrary>& remote,
            const std::optional<LibraryManifest>& remoteManifest, const SyncPartner& partner, const QDateTime& now,
            const std::function<double()>& elapsed)
        : request_(request), local_(local), whole_(remote), remoteManifest_(remoteManifest), partner_(partner), now_(now),
          elapsed_(elapsed)
    {
        // Leads from the identifiers a diff returns back to the local songs, for deletions and for
        // the files to send. If two songs share an identifier, the later one is kept.
        for (const SongPtr& song : local_.songs)
            byIdentifier_.insert(song->identifier(), song);
    }

    SyncPlan run()
    {
        switch (request_.kind) {
        case SyncRequest::Kind::oneWay:
            // The plain run passes addOnly or no mode at all; no mode makes oneWay merge and
            // delete just as mirror does, though without the playlists and the stamp that belong
            // to a profile.
            oneWay(SyncSourceScope::library(), request_.addOnly ? std::optional(SyncMode::addOnly) : std::nullopt);
            break;
        case SyncRequest::Kind::profile:
            if (request_.profile->mode == SyncMode::bidirectionalAdd)
                bidirectional();
            else
                oneWay(request_.profile->sourceScope, request_.profile->mode);
            break;
        case SyncRequest::Kind::restore:
            restore();
            break;
        }
        return std::move(plan_);
    }

private:
    // status and phase append to the same list, so text lines and stages stay interleaved as they
    // were called.
    void status(QString text) { plan_.reports.push_back(SyncReport::line(std::move(text))); }
    void phase(SyncPhase phase, std::optional<QString> detail = std::nullopt)
    {
        plan_.reports.push_back(SyncReport::stage(phase, std::move(detail)));
    }

    // Narrows the received library to the scope and builds both manifests and the index. The local
    // manifest covers the whole library even when the scope is one playlist, which is why
    // deletions() has to narrow its candidates afterwards.
    void buildManifests(const SyncSourceScope& scope)
    {
        status(QStringLiteral("Generating manifests..."));
        scoped_ = ReceivedLibrary::scoped(whole_, scope);
        plan_.remote = scoped_;
        localManifest_ = LocalLibraryManifest::make(local_.songs, local_.albumCount, local_.artistCount, true,
                                                    local_.sharingIdentifier);
        // A received manifest describes the whole library: a playlist scope compares against its songs.
        // It names the songs by the identifiers the device keeps, which the songs of its library need not
        // carry (they go by their URLs): compared only when it names those very songs, so that whatever
        // the diff picks can be fetched and merged.
        remoteManifest_ = scope.kind == SyncSourceScope::Kind::library && remoteManifest_ && namesSongsOf(*remoteManifest_, *scoped_)
                              ? *remoteManifest_
                              : ReceivedLibrary::manifest(*scoped_, partner_.uuid);
        // The remote count is taken after scoping, so for a playlist scope it is the size of that
        // playlist's share. Both counts go on to the delete safeguard.
        plan_.localSongs = localManifest_.songs.size();
        plan_.remoteSongs = remoteManifest_->songs.size();
        status(QStringLiteral("Local: %1 songs, Remote: %2 songs").arg(plan_.localSongs).arg(plan_.remoteSongs));
        index_ = std::make_shared<const LocalSongIndex>(local_.songs);
        plan_.index = index_;
    }

    // One-way: no mode for the plain one-way run (merges and deletes), else the profile's mode.
    void oneWay(const SyncSourceScope& scope, std::optional<SyncMode> mode)
    {
        const bool profile = request_.kind == SyncRequest::Kind::profile;
        phase(SyncPhase::diff, QStringLiteral("Comparing libraries..."));
        buildManifests(scope);
        const ManifestDiffer::DiffResult diff = ManifestDiffer::diff(localManifest_, *remoteManifest_);
        status(QStringLiteral("Diff (%1s): %2").arg(seconds(elapsed_()), diff.summary()));
        phase(SyncPhase::importSongs, QStringLiteral("Importing %1 songs...").arg(diff.songsToAdd.size()));
        if (!diff.songsToAdd.isEmpty()) {
            status(QStringLiteral("Importing %1 songs").arg(diff.songsToAdd.size()));
            plan_.fetch = remoteURLs(*scoped_, diff.songsToAdd);
        } else {
            status(profile ? QStringLiteral("No songs to import") : QStringLiteral("No songs to import (diff found 0 to add)"));
        }
        // Add-only fetches new songs and, for a profile, plans playlists, but leaves the state of
        // songs held on both sides alone and plans no deletion.
        const bool merges = !mode || *mode == SyncMode::mirror;
        if (merges)
            merge(diff);
        // With a playlist scope the playlists are left out, as they are for the plain run without
        // a profile.
        if (profile && scope.kind == SyncSourceScope::Kind::library && !scoped_->playlists().empty()) {
            phase(SyncPhase::syncPlaylists, QStringLiteral("Syncing %1 playlists...").arg(scoped_->playlists().size()));
            plan_.playlists = SongStateMerge::planPlaylists(scoped_->playlists(), *index_, local_.userPlaylists,
                                                           Multipeer::builtInListNames());
        }
        if (merges)
            deletions(diff, scope);
        status(QStringLiteral("Sync completed in %1s").arg(seconds(elapsed_())));
        phase(SyncPhase::complete);
        // The count stored is that of the received songs in scope, not of the local library.
        // Passing no baseline keeps whatever the profile already had.
        if (profile)
            stamp(scoped_->songs().size(), std::nullopt);
    }

    // The songs both sides hold: those the diff found changed by identifier and those it matched by
    // equivalence (another device names its songs differently); each lends its state only to the local
    // song of the same fuzzy identity.
    void merge(const ManifestDiffer::DiffResult& diff)
    {
        // These are the received songs' identifiers. Being a set, it counts a song once even when
        // it turns up both as changed and as an equivalent match.
        QSet<QString> identifiers = entryValues(diff.songsToUpdate, &SongManifestEntry::identifier);
        for (const ManifestDiffer::EquivalentMatch& match : diff.equivalentMatches)
            identifiers.insert(match.remoteSong.identifier);
        if (identifiers.isEmpty())
            return;
        phase(SyncPhase::syncMetadata, QStringLiteral("Merging metadata for %1 songs...").arg(identifiers.size()));
        plan_.mergeIdentifiers = std::move(identifiers);
    }

    void deletions(const ManifestDiffer::DiffResult& diff, const SyncSourceScope& scope)
    {
        QSet<QString> toRemove(diff.songsToRemove.begin(), diff.songsToRemove.end());
        // The safeguard weighs the removals against this count. Say the library has 100 songs, the
        // local copy of the playlist 10, and 3 of those are gone from the source: it must judge 3
        // against 10, not 3 against 100.
        qint64 localCount = plan_.localSongs;
        if (scope.kind == SyncSourceScope::Kind::playlist) {
            // Mirroring one playlist removes only songs of the local copy of that playlist.
            QSet<QString> inScope;
            // Playlists of the same name are taken together. When no local playlist has the name,
            // the set stays empty and the count is 0.
            for (const PlaylistPtr& playlist : local_.userPlaylists)
                if (playlist->name() == scope.playlistName)
                    for (const SongPtr& song : playlist->songs())
                        inScope.insert(song->identifier());
            toRemove = DeleteSafeguard::withinScope(toRemove, inScope);
            localCount = inScope.size();
        }
        const DeleteSafeguard::Inputs inputs{.toRemove = toRemove.size(),
                                             .remoteSongs = plan_.remoteSongs,
                                             .localSongs = localCount,
                                             .listingFailed = false,
                                             .libraryFolderMissing = local_.libraryFolderMissing};
        // The number lacking and the decision are recorded before the early returns, so the plan
        // carries them even when no song is to be deleted.
        plan_.lacking = inputs.toRemove;
        plan_.deleteDecision = DeleteSafeguard::decide(inputs);
        if (plan_.deleteDecision == DeleteSafeguard::Decision::nothingToDo)
            return;
        if (plan_.deleteDecision != DeleteSafeguard::Decision::allowed) {
            status(DeleteSafeguard::statusLine(plan_.deleteDecision, inputs));
            return;
        }
        phase(SyncPhase::deleteExtra, QStringLiteral("Removing %1 extra songs...").arg(toRemove.size()));
        // Walks the diff's list rather than the set, which keeps the diff's order. An identifier
        // without a local song is passed over, so the count in the status line below can be
        // smaller than the one in the phase above.
        for (const QString& identifier : diff.songsToRemove)
            if (toRemove.contains(identifier))
                if (const SongPtr song = byIdentifier_.value(identifier))
                    plan_.deletions.push_back(song);
        status(QStringLiteral("Deleting %1 songs").arg(plan_.deletions.size()));
    }

    void bidirectional()
    {
        const SyncProfile& profile = *request_.profile;
        phase(SyncPhase::diff, QStringLiteral("Comparing libraries (bidirectional)..."));
        buildManifests(profile.sourceScope);
        const ManifestDiffer::BidirectionalDiffResult diff =
            ManifestDiffer::bidirectionalDiff(localManifest_, *remoteManifest_, profile.syncBaseline);
        status(QStringLiteral("Bidirectional diff (%1s): %2").arg(seconds(elapsed_()), diff.summary()));
        if (!diff.newOnRemote.isEmpty()) {
            const auto count = diff.newOnRemote.size();
            phase(SyncPhase::importSongs, QStringLiteral("Importing %1 songs from remote...").arg(count));
            status(QStringLiteral("Importing %1 songs from remote").arg(count));
            plan_.fetch = remoteURLs(*scoped_, diff.newOnRemote);
        } else {
            status(QStringLiteral("No new songs on remote"));
        }
        // Starts from the baseline the diff proposes for the next run; the push branch below takes
        // entries out of it again.
        QSet<QString> baseline = diff.updatedBaseline;
        if (!diff.newOnLocal.isEmpty()) {
            const auto count = diff.newOnLocal.size();
            phase(SyncPhase::sendToRemote, QStringLiteral("Sending %1 songs to %2...").arg(count).arg(partner_.displayName));
            if (partner_.supportsPush) {
                status(QStringLiteral("Pushing %1 songs to remote").arg(count));
                for (const SongManifestEntry& entry : diff.newOnLocal) {
                    if (const SongPtr song = byIdentifier_.value(entry.identifier)) {
                        plan_.send.append(song->assetUrl());
                        // Queued is not yet delivered: the identifier goes to pendingPush and
                        // comes out of the baseline, so the profile stamped here does not record
                        // the song as shared. One whose local song is not found is not sent, but
                        // is taken out as well.
                        plan_.pendingPush.insert(entry.identifier);
                    }
                    baseline.remove(entry.identifier);
                }
            } else {
                status(QStringLiteral("Peer lacks push support — requesting reciprocal sync pass"));
                plan_.askReciprocalPass = true;
            }
        } else {
            status(QStringLiteral("No new local songs to send"));
        }
        // The two-way diff supplies the songs that are new on either side; this one-way diff is
        // made for the songs both hold. Its additions and removals are not used, so this path
        // plans no deletion.
        const ManifestDiffer::DiffResult oneWay = ManifestDiffer::diff(localManifest_, *remoteManifest_);
        merge(oneWay);
        status(QStringLiteral("Bidirectional sync completed in %1s").arg(seconds(elapsed_())));
        phase(SyncPhase::complete);
        // Counts the local songs plus those about to be fetched: 120 local and 5 new on the remote
        // give 125. Songs being sent are among the 120 already.
        stamp(plan_.localSongs + diff.newOnRemote.size(), std::move(baseline));
    }

    // Plans fetching the songs this library lacks, plus the user state to apply. The remote
    // manifest is built from the received library itself, not taken from the one passed in, and no
    // merge, deletion or stamp is planned.
    void restore()
    {
        const RestoreOptions& options = request_.restore;
        phase(SyncPhase::diff, QStringLiteral("Comparing libraries..."));
        scoped_ = ReceivedLibrary::scoped(whole_, options.scope);
        plan_.remote = scoped_;
        localManifest_ = LocalLibraryManifest::make(local_.songs, local_.albumCount, local_.artistCount, true,
                                                    local_.sharingIdentifier);
        const LibraryManifest remoteManifest = ReceivedLibrary::manifest(*scoped_, partner_.uuid);
        const ManifestDiffer::DiffResult diff = ManifestDiffer::diff(localManifest_, remoteManifest);
        const QSet<QString> newById = entryValues(diff.songsToAdd, &SongManifestEntry::identifier);
        // Owned already when a visible local song has the same fuzzy identity, whatever its name there.
        const LocalSongIndex index(local_.songs);
        // Two tests in a row: the diff finds songs new by identifier, then the index drops those
        // this library owns under another identifier. If 40 are new by identifier and 35 of them
        // match a local song, 5 are fetched and the status line shows 40 and 5.
        QSet<QString> genuinelyNew;
        for (const SongList& section : scoped_->sortedSongs())
            for (const SongPtr& song : section)
                if (newById.contains(song->identifier()) && !index.match(*song)) {
                    genuinelyNew.insert(song->identifier());
                    plan_.restoredSongs.push_back(song);
                }
        QList<SongManifestEntry> fetch;
        for (const SongManifestEntry& entry : diff.songsToAdd)
            if (genuinelyNew.contains(entry.identifier))
                fetch.append(entry);
        const auto count = plan_.restoredSongs.size();
        status(QStringLiteral("Restore diff: %1 new-by-id, %2 genuinely new (rest already owned)").arg(newById.size()).arg(count));
        phase(SyncPhase::importSongs, QStringLiteral("Importing %1 songs...").arg(count));
        plan_.fetch = remoteURLs(*scoped_, fetch);
        // One of the three choices is enough to start the applier, while the playlists are handed
        // over just for their own option. They come from the whole received library, as
        // playlistsToRestore applies the scope itself.
        if (options.includePlaylists || options.includeFavorites || options.includePlayHistory) {
            plan_.startApplier = true;
            if (options.includePlaylists)
                plan_.restorePlaylists = playlistsToRestore(*whole_, options.scope);
        }
        status(QStringLiteral("Restore dispatched in %1s (%2 new songs; user-state applies as files import)")
                   .arg(seconds(elapsed_()))
                   .arg(count));
        phase(SyncPhase::complete);
    }

    void stamp(qint64 songCount, std::optional<QSet<QString>> baseline)
    {
        // Works on a copy, since the request is read-only here; the new profile leaves through the
        // plan. The sync date and the modification date get the same moment.
        SyncProfile profile = *request_.profile;
        profile.lastSyncDate = now_;
        profile.lastSyncSongCount = songCount;
        profile.lastModified = now_;
        if (baseline)
            profile.syncBaseline = std::move(baseline);
        plan_.stampedProfile = std::move(profile);
    }

    // The request and the snapshot are held by reference, so both must outlive the Planner;
    // planRun uses it within one statement.
    const SyncRequest& request_;
    const LocalSnapshot& local_;
    std::shared_ptr<const PortableLibrary> whole_;
    // Starts as the manifest passed in, if there was one. buildManifests keeps it or puts one made
    // from the scoped library in its place, so after that call it is set.
    std::optional<LibraryManifest> remoteManifest_;
    SyncPartner partner_;
    QDateTime now_;
    std::function<double()> elapsed_;
    QHash<QString, SongPtr> byIdentifier_;
    std::shared_ptr<const PortableLibrary> scoped_;
    LibraryManifest localManifest_;
    std::shared_ptr<const LocalSongIndex> index_;
    SyncPlan plan_;
};

} // namespace

// A null remote is replaced by an empty library, because the Planner dereferences it without
// asking. elapsedSeconds is called several times along the way and must hold a function.
SyncPlan planRun(const SyncRequest& request, const LocalSnapshot& local, const std::shared_ptr<const PortableLibrary>& remote,
                 const std::optional<LibraryManifest>& remoteManifest, const SyncPartner& partner, const QDateTime& now,
                 const std::function<double()>& elapsedSeconds)
{
    return Planner(request, local, remote ? remote : PortableLibrary::empty(), remoteManifest, partner, now, elapsedSeconds).run();
}

// Picks the received playlists to recreate, in their received order. Those without a name, with an
// empty one or with the name of a built-in list are skipped before the scope is looked at, so a
// scope naming a built-in list yields nothing.
PlaylistList playlistsToRestore(const PortableLibrary& received, const SyncSourceScope& scope)
{
    PlaylistList chosen;
    for (const PlaylistPtr& playlist : received.playlists()) {
        const std::optional<QString> name = playlist->name();
        if (!name || name->isEmpty() || Multipeer::isBuiltInListName(*name))
            continue;
        if (scope.kind == SyncSourceScope::Kind::library || *name == scope.playlistName)
            chosen.push_back(playlist);
    }
    return chosen;
}

} // namespace Tolva::Sync
