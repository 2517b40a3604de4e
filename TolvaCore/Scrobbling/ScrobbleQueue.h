#pragma once

#include "TolvaCore/Scrobbling/LastFmProtocol.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva::Scrobbling {

// Plays waiting for the service, kept in a file so that none is lost to a crash or a failed request.
// A play is written before it may be sent and leaves the file only once the service answered for it.
// Main thread: the list and every call; the file is written on a queue of its own, latest list wins.
class ScrobbleQueue {
public:
    static constexpr std::size_t capacity = 10000;

    struct Entry {
        std::uint64_t id = 0;
        Scrobble scrobble;
    };

    explicit ScrobbleQueue(QString filePath);
    ~ScrobbleQueue();
    ScrobbleQueue(const ScrobbleQueue&) = delete;
    ScrobbleQueue& operator=(const ScrobbleQueue&) = delete;

    // Reads the file off the main thread; `ready` runs on the main thread once the list holds it. A file
    // that cannot be read is moved aside and the list starts empty; the user is told. One that cannot be
    // moved aside either is never written over: the list lives in memory only for the run (plays are still
    // sent, each answered as not stored), and the user is told.
    void load(std::function<void()> ready);
    bool isLoaded() const;

    // Adds a play at the end (dropping the oldest past the capacity) and writes the list; `stored` answers
    // whether the write took.
    void append(const Scrobble& scrobble, std::function<void(bool stored)> stored);
    // The oldest plays already on disk, at most `count`.
    std::vector<Entry> storedBatch(std::size_t count) const;
    // Removes the entries the service answered for and writes the list.
    void remove(const std::vector<std::uint64_t>& ids);

    std::size_t size() const;
    std::vector<Scrobble> scrobbles() const;
    // Blocks until the file holds the list as it is now (at quit, and in tests).
    void flush();

private:
    struct Shared;
    struct Kept {
        Entry entry;
        QByteArray json; // the play as the file holds it
    };
    std::vector<QByteArray> encodedPlays() const;
    void write();
    void scheduleWrite();
    void keepInMemoryOnly();
    void writeEnded(const std::optional<QString>& failure, std::uint64_t revision, std::uint64_t newest);

    QString filePath_;
    std::vector<Kept> entries_;
    std::uint64_t nextId_ = 1;
    std::uint64_t storedThrough_ = 0; // the newest id the file is known to hold
    std::uint64_t revision_ = 0;        // bumped by every change
    std::uint64_t writtenRevision_ = 0; // the change the file is known to hold
    std::uint64_t requestedRevision_ = 0; // the change the newest write handed to the writer holds
    bool writing_ = false;
    std::vector<std::pair<std::uint64_t, std::function<void(bool)>>> waitingForWrite_; // revision, callback
    bool loaded_ = false;
    bool keepsFile_ = true; // false once the file could be neither read nor moved aside
    bool failureTold_ = false; // the current run of failed writes was told to the user
    std::shared_ptr<Shared> shared_; // what answers from the writer queue may still reach
    VeskKitCore::SerialQueue writer_{QStringLiteral("tolva.scrobbles.file")};
};

} // namespace Tolva::Scrobbling
