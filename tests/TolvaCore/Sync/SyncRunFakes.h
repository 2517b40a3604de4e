/*
 * Plays both ends of a sync run in memory, so that tests can drive one without a network or a
 * database. The fake link writes down what a run asks for and keeps the callbacks without calling
 * them, so a run that waits for a manifest or a library goes on only when the test answers. The
 * fake library hands out its lists as a snapshot and takes playlists and deletions back. Songs of
 * the two sides share titles but not file names, which makes a run match them by their tags. The
 * partner and the profiles agree on the identifier "THERE", while the local snapshot calls itself
 * "HERE"; both must stay in step.
 */
#pragma once

#include "TolvaCore/Foundation/Archives/ArchivableSong.h"
#include "TolvaCore/Library/Export/PortableLibrary.h"
#include "TolvaCore/Sync/SyncPorts.h"
#include "TolvaCore/Sync/SyncProfileStorage.h"
#include "TolvaCore/Sync/SyncRunPlan.h"

#include "TolvaModel/Entities/Playlist.h"
#include "TolvaModel/Entities/Song.h"

#include <QTemporaryDir>

#include <stdexcept>

namespace SyncRunFakes {

using namespace Tolva;
using namespace Tolva::Sync;

// A song as either side holds it: `name` is its file (and identifier), `title` what matches it across
// devices, which name their songs differently.
inline SongPtr song(const QString& name, const QString& title, const char* folder = "/music/", double duration = 200)
{
    Song::Parameters parameters;
    parameters.assetUrl = QUrl::fromLocalFile(QLatin1String(folder) + name);
    parameters.title = title;
    // Artist, album and track number are the same for every song, so only the title and the
    // duration set two songs apart by their tags.
    parameters.artistName = QStringLiteral("Ada");
    parameters.albumTitle = QStringLiteral("North");
    parameters.albumTrackNumber = 1;
    parameters.playbackDuration = duration;
    return ArchivableSong::makeDetached(parameters, name, false);
}

// Local songs titled as given, named "here-<title>.mp3".
inline SongList localSongs(const QStringList& titles)
{
    SongList songs;
    for (const QString& title : titles)
        songs.push_back(song(QStringLiteral("here-") + title + QStringLiteral(".mp3"), title));
    return songs;
}

// The other device's songs titled as given, named "there-<title>.mp3".
inline SongList remoteSongs(const QStringList& titles)
{
    SongList songs;
    for (const QString& title : titles)
        songs.push_back(song(QStringLiteral("there-") + title + QStringLiteral(".mp3"), title, "/partner/"));
    return songs;
}

// All songs go in as one section, in the order given. Playlists should be built from the same song
// objects, so that a state set on a song shows in both places.
inline std::shared_ptr<const PortableLibrary> libraryOf(SongList songs, PlaylistList playlists = {})
{
    return std::make_shared<const PortableLibrary>(std::vector<ArtistList>{{}}, std::vector<AlbumList>{{}},
                                                   std::vector<SongList>{std::move(songs)}, std::move(playlists));
}

// A song without a title gives an empty string, so the list keeps its length and order.
inline QStringList titlesOf(const SongList& songs)
{
    QStringList titles;
    for (const SongPtr& song : songs)
        titles << song->title().value_or(QString());
    return titles;
}

// Only the last part of the path is kept, so tests can compare names without caring about the
// folder.
inline QStringList fileNamesOf(const QList<QUrl>& urls)
{
    QStringList names;
    for (const QUrl& url : urls)
        names << url.fileName();
    return names;
}

// Permissions come from the two sets a test fills, and everything else is recorded. Lists grow
// over the whole life of the link, so a test that looks at one step clears them first or uses a
// new link.
class FakeLink final : public SyncPeerLink {
public:
    bool maySync(const Multipeer::Peer& peer) override { return paired.contains(peer.uuid); }
    // Restoring is allowed to more devices than syncing: a paired device may do both, one that is
    // only in `trusted` may just restore.
    bool mayRestore(const Multipeer::Peer& peer) override { return maySync(peer) || trusted.contains(peer.uuid); }
    // Only the latest callback is kept; asking again replaces it.
    void requestManifest(const Multipeer::Peer&, ManifestDone done) override { manifestAsked = std::move(done); }
    void requestLibrary(const Multipeer::Peer&, LibraryDone done) override { libraryAsked = std::move(done); }
    void abandonRequests(const Multipeer::Peer&) override { ++abandoned; }
    void requestFiles(const QList<QUrl>& files, const Multipeer::Peer&) override { fetched += files; }
    void pushFiles(const QList<QUrl>& files, const Multipeer::Peer&) override { pushed += files; }
    void send(Multipeer::MessageKind kind, const Multipeer::Peer&, const std::optional<QString>& argument) override
    {
        // Kind and argument are added together, so the same index in both lists belongs to the
        // same message.
        sent.push_back(kind);
        arguments.push_back(argument);
    }
    void report(const SyncReport& report) override { reports.push_back(report); }

    QStringList statuses() const
    {
        QStringList lines;
        for (const SyncReport& report : reports)
            if (report.type == SyncReport::Type::status)
                lines << report.status;
        return lines;
    }
    // Phases in the order they were reported, with repeats kept and other reports left out.
    std::vector<SyncPhase> phases() const
    {
        std::vector<SyncPhase> list;
        for (const SyncReport& report : reports)
            if (report.type == SyncReport::Type::phase)
                list.push_back(report.phase);
        return list;
    }

    QSet<QString> paired;
    QSet<QString> trusted;
    ManifestDone manifestAsked;
    LibraryDone libraryAsked;
    int abandoned = 0;
    QList<QUrl> fetched;
    QList<QUrl> pushed;
    std::vector<Multipeer::MessageKind> sent;
    std::vector<std::optional<QString>> arguments;
    std::vector<SyncReport> reports;
};

class FakeLocal final : public SyncLocalLibrary {
public:
    LocalSnapshot snapshot() override
    {
        // Lets a test play a library that cannot be read at the start of a run.
        if (unreadable)
            throw std::runtime_error("the database is locked");
        return LocalSnapshot{songs, 1, 1, QStringLiteral("HERE"), playlists, folderMissing};
    }
    void createPlaylist(const QString& name, const SongList& list) override
    {
        playlists.push_back(std::make_shared<Playlist>(name, list));
    }
    void appendToPlaylist(const QString& name, const SongList& list) override
    {
        // A changed playlist is a new object put in the old one's place, so whoever holds the old
        // one still sees the old songs. A name that is not found changes nothing.
        for (PlaylistPtr& playlist : playlists)
            if (playlist->name() == name) {
                SongList all = playlist->songs();
                all.insert(all.end(), list.begin(), list.end());
                playlist = std::make_shared<Playlist>(name, all);
            }
    }
    // Only noted down: the songs stay in `songs`, so a later snapshot still lists them.
    void deleteSongs(const SongList& list) override { deleted.insert(deleted.end(), list.begin(), list.end()); }
    std::shared_ptr<RestoreTarget> restoreTarget() override { return nullptr; }

    SongList songs;
    PlaylistList playlists;
    SongList deleted;
    bool unreadable = false;
    bool folderMissing = false;
};

// Able to do both by default; a test passes false to get a partner that lacks manifests or push.
inline Multipeer::Peer partner(bool manifests = true, bool push = true)
{
    Multipeer::Peer peer;
    peer.displayName = QStringLiteral("Kitchen");
    peer.uuid = QStringLiteral("THERE");
    peer.fingerprint = QStringLiteral("fp-there");
    peer.supportsManifest = manifests;
    peer.supportsPush = push;
    return peer;
}

// The partner is the source unless told otherwise, which makes this device the one that pulls.
// Pass "HERE" to turn the direction round.
inline SyncProfile profileOf(SyncMode mode, SyncSourceScope scope = SyncSourceScope::library(),
                             const QString& source = QStringLiteral("THERE"))
{
    return SyncProfile::create(QUuid::createUuid(), QStringLiteral("THERE"), QStringLiteral("Kitchen"), mode, std::move(scope),
                               source, false, QDateTime::currentDateTimeUtc());
}

// A profile adding to this library what the device holds, kept in `profiles`; a run's request for it.
inline SyncRequest pullRequest(const Multipeer::Peer& peer, SyncProfileStorage& profiles)
{
    const SyncProfile profile =
        SyncProfile::create(QUuid::createUuid(), peer.uuid, peer.displayName, SyncMode::addOnly, SyncSourceScope::library(),
                            peer.uuid, false, QDateTime::currentDateTimeUtc());
    // Stored before the request is returned, so the run and the storage start from the same
    // profile.
    profiles.update(profile);
    return SyncRequest{SyncRequest::Kind::profile, false, profile, {}};
}

} // namespace SyncRunFakes
