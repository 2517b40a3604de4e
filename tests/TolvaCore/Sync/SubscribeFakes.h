/*
 * Lets a test play both the remote device and the user. The link keeps the callbacks it is handed
 * and the prompts keep their alerts, and neither fake answers by itself. A test sets peers and
 * statuses, starts a session, invokes a kept callback or alert action, then calls settle before
 * checking what was recorded.
 */
#pragma once

#include "TolvaCore/Nearby/Trust/BouncerPorts.h"
#include "TolvaCore/Sync/SubscribeSessions.h"

#include "Support/VirtualTime.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"
#include "TolvaKernel/LibraryDatabase/SongRecord.h"
#include "TolvaKernel/LibraryDatabase/SongWrites.h"
#include "TolvaModel/Entities/Song.h"
#include "VeskKitCore/Dispatch/Dispatch.h"

#include <QHash>
#include <QStringList>

#include <optional>
#include <vector>

namespace SubscribeFakes {

using namespace Tolva;
using namespace Tolva::Sync;

// The nearby link of a subscription: the test sets the devices and their trust, and answers the requests
// kept here.
class FakeSubscribeLink final : public SubscribeLink {
public:
    std::vector<Multipeer::Peer> discoveredPeers() override { return peers; }
    Multipeer::Status status(const Multipeer::Peer& peer) override
    {
        // A fingerprint with no entry counts as unpaired, so a test must insert a status before a
        // run can proceed.
        return statuses.value(peer.fingerprint, Multipeer::Status::none);
    }
    void trust(const Multipeer::Peer& peer) override { trustAsked << peer.fingerprint; }
    void requestSubscribe(const Multipeer::Peer&, std::function<void(bool)> done) override
    {
        // Holds one callback: a second request replaces an unanswered one.
        subscribeAsked = std::move(done);
    }
    void requestManifest(const Multipeer::Peer&, ManifestDone done) override
    {
        ++manifestRequests;
        manifestAsked = std::move(done);
    }
    int filesExpected() override { return expected; }
    void requestFiles(const QList<QUrl>& files, const Multipeer::Peer&, const QString& sourceKey) override
    {
        // Adds up over runs, so a test clears it before checking what a later run fetched.
        fetched += files;
        streamingKey = sourceKey;
    }
    void endStreaming() override { streamingKey.reset(); }
    void cancelReceive() override { ++cancels; }

    std::vector<Multipeer::Peer> peers;
    QHash<QString, Multipeer::Status> statuses;
    QStringList trustAsked;
    std::function<void(bool)> subscribeAsked;
    ManifestDone manifestAsked;
    int manifestRequests = 0;
    int expected = 0;
    QList<QUrl> fetched;
    std::optional<QString> streamingKey;
    int cancels = 0;
};

// Keeps the questions shown; the test presses their buttons.
class FakePrompts final : public Multipeer::BouncerPrompts {
public:
    void present(Multipeer::AlertDefinition alert) override { shown.push_back(std::move(alert)); }
    void dismissQuestion(const QString& title, const QString&) override { dismissed << title; }

    std::optional<Multipeer::AlertDefinition> last(const QString& title) const
    {
        // Searches from the newest, as one title may be shown repeatedly. The returned copy keeps
        // its actions callable after the list changes.
        for (auto each = shown.rbegin(); each != shown.rend(); ++each)
            if (each->title == title)
                return *each;
        return std::nullopt;
    }

    std::vector<Multipeer::AlertDefinition> shown;
    QStringList dismissed;
};

// Runs the main queue's work and the background work it hands on, until both are quiet.
inline void settle(TestSupport::VirtualTime& time)
{
    // Background work may post to the main queue, which may start more. Main, background, main
    // takes one round and the start of the next; six rounds bound longer chains.
    for (int i = 0; i < 6; ++i) {
        time.runPending();
        VeskKitCore::waitForBackgroundWork();
    }
    // Delivers what the last background wait posted.
    time.runPending();
}

// The songs' rows, so that deliveries and edits can name them.
inline void storeSongs(LibraryDatabase& database, const SongList& songs)
{
    std::vector<SongRecord> records;
    for (const SongPtr& song : songs) {
        SongRecord record = SongRecord::fromSong(*song);
        record.dateAdded = record.dateImported = QDateTime::currentDateTimeUtc();
        records.push_back(record);
    }
    // Writes on the calling thread, so a database whose writes are confined to a queue needs this
    // called from that queue.
    database.writes().saveSongRecords(records);
}

} // namespace SubscribeFakes
