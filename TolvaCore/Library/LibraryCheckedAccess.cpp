// The library's checked reads and writes for callers outside it.
#include "TolvaCore/Library/Library.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

namespace Tolva {

namespace {

// The write's failure as the library's error; none when it was stored. Database queue.
std::optional<LibraryError> checkedWriteFailure(const char* operation, const std::function<void(LibraryDatabase&)>& write,
                                                const LibraryContext& context)
{
    // requireDatabase stands inside the try, so a missing database comes back as a failure like
    // one from the write itself. A LibraryError is returned as it is; another exception is wrapped
    // together with the operation's name.
    try {
        write(*context.requireDatabase(operation));
    } catch (const LibraryError& error) {
        return error;
    } catch (const std::exception& error) {
        return LibraryError::writeFailed(QString::fromUtf8(operation), error);
    }
    return std::nullopt;
}

} // namespace

void Library::checkedWrite(const char* operation, const std::function<void(LibraryDatabase&)>& write)
{
    // A write queued behind itself would wait for ever.
    TOLVA_ASSERT_NOT_ON(context_->databaseQueue());
    // The failure crosses from the queue as a value and is thrown on the calling thread once sync
    // has returned. Capturing by reference works because the caller waits here.
    const std::optional<LibraryError> failure =
        context_->databaseQueue().sync([&] { return checkedWriteFailure(operation, write, *context_); });
    if (failure)
        throw *failure;
}

void Library::enqueueWrite(const char* operation, std::function<void(LibraryDatabase&)> write, LibraryWriteCompletion done)
{
    // The block runs after this call has returned, so write and done are moved into it. The
    // operation is kept as a bare pointer and must still be valid then, as a string literal is.
    context_->enqueueOnDatabaseQueue([this, operation, write = std::move(write), done = std::move(done)] {
        const std::optional<LibraryError> failure = checkedWriteFailure(operation, write, *context_);
        // The completion runs on the database queue, for success (no error) and failure alike, so
        // it must not call checkedWrite, which asserts that it is not on that queue.
        if (done)
            done(failure);
    });
}

void Library::closeDatabaseForRestore()
{
    // Closing takes its turn on the database queue and the caller waits for it, so a call from
    // that queue would wait for itself.
    TOLVA_ASSERT_NOT_ON(context_->databaseQueue());
    context_->databaseQueue().sync([this] { context_->closeDatabaseForRestore(); });
}

void Library::waitForQueuedWrites()
{
    TOLVA_ASSERT_NOT_ON(context_->databaseQueue());
    context_->databaseQueue().drain();
}

SongList Library::songsWithIdentifiers(const char* operation, const std::vector<QString>& identifiers)
{
    // This overload of songsForIds throws when the read fails; the one without a database argument
    // would leave out the songs it could not fetch.
    return context_->checkedRead(operation, [&](const LibraryDatabase& database) { return lookups_.songsForIds(identifiers, database); });
}

std::vector<SearchGroupRow> Library::searchGroupRows() const
{
    return context_->checkedRead("searchSongGroups", [](const LibraryDatabase& database) { return database.searchGroups().allRows(); });
}

std::vector<SearchGroupRow> Library::searchGroupRows(const QSet<QString>& identifiers) const
{
    const QList<QString> named = identifiers.values();
    return context_->checkedRead("searchSongGroups", [&named](const LibraryDatabase& database) { return database.searchGroups().rowsOf(named); });
}

} // namespace Tolva
