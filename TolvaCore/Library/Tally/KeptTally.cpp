/*
 * Keeps a tally of the library that is brought up to date only when asked for. Changes are merged
 * into a pending note and announced to the listeners; the next call of current takes the note,
 * reads again what it names and builds a new tally. The facts' lock is held through the database
 * read, the pending lock only for a merge or swap, so changes can be noted during a read. Where
 * both are held, the facts' lock is taken first.
 */
#include "TolvaCore/Library/Tally/KeptTally.h"

#include "TolvaCore/Library/Library.h"

#include "TolvaKernel/LibraryDatabase/LibraryDatabase.h"

namespace Tolva {

std::shared_ptr<KeptTally> KeptTally::make()
{
    // listen needs weak_from_this, which is empty unless a shared pointer owns the tally.
    return std::shared_ptr<KeptTally>(new KeptTally());
}

void KeptTally::tell(Noted noted, const std::optional<LibraryChangePayload>& payload)
{
    // Noted before it is announced, so a listener that asks for the current tally at once gets one
    // with this change.
    if (noted == Noted::songs)
        noteChange(payload);
    else
        noteUserDataChange();
    announce(noted, payload);
}

std::shared_ptr<KeptTally> KeptTally::of(const std::shared_ptr<Library>& library)
{
    // Without a library each call makes a separate, unshared tally.
    return library ? library->keptTally() : make();
}

KeptTally::Listening KeptTally::listen(Listener changed)
{
    std::uint64_t id = 0;
    {
        std::lock_guard lock(listenersMutex_);
        id = ++lastListener_;
        listeners_.emplace_back(id, std::move(changed));
    }
    // The handle only removes the listener by its id. It holds the tally weakly, so it does not
    // keep it alive and does nothing once the tally is gone.
    return Listening(nullptr, [weak = weak_from_this(), id](void*) {
        if (const auto tally = weak.lock()) {
            std::lock_guard lock(tally->listenersMutex_);
            std::erase_if(tally->listeners_, [id](const auto& listener) { return listener.first == id; });
        }
    });
}

void KeptTally::noteChange(const std::optional<LibraryChangePayload>& payload)
{
    Pending change;
    change.userData = true; // songs that come back bring their plays
    // Without a payload the changed songs are unknown, so all are read again.
    if (!payload || payload->changeKind() == LibraryChangePayload::ChangeKind::fullRefresh)
        change.everything = true;
    else
        change.songs = payload->changedSongIDs();
    merge(change);
}

void KeptTally::noteUserDataChange()
{
    merge({false, true, {}});
}

void KeptTally::merge(const Pending& change)
{
    std::lock_guard lock(pendingMutex_);
    // A full refresh absorbs single songs: {a} then {b} gives {a, b}; a full refresh empties the
    // set, and a later {c} adds nothing to it.
    pending_.everything = pending_.everything || change.everything;
    pending_.userData = pending_.userData || change.userData;
    if (pending_.everything)
        pending_.songs.clear();
    else
        pending_.songs.unite(change.songs);
}

void KeptTally::announce(Noted noted, const std::optional<LibraryChangePayload>& payload) const
{
    // Called from a copy, outside the lock, so a listener may add or drop listeners without a
    // deadlock. One dropped meanwhile may still get this call.
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(listenersMutex_);
        for (const auto& listener : listeners_)
            listeners.push_back(listener.second);
    }
    for (const auto& changed : listeners)
        changed(noted, payload);
}

std::shared_ptr<const LibraryTally> KeptTally::current(const LibraryDatabase& database)
{
    std::lock_guard lock(factsMutex_);
    Pending taken;
    {
        // Swapped out before the read: a change noted while reading stays pending for the next
        // call instead of being lost.
        std::lock_guard pendingLock(pendingMutex_);
        std::swap(taken, pending_);
    }
    if (!taken.any() && tally_)
        return tally_;
    try {
        database.read("libraryTally", [&](SQLite::Database& db) {
            if (taken.everything)
                facts_.readAllSongs(db);
            else if (!taken.songs.isEmpty())
                facts_.readSongs(db, taken.songs);
            facts_.readUserData(db);
        });
    } catch (...) {
        // Read again next time; facts half read are read again with them.
        merge(taken);
        // The old tally stays in place, but the notes merged back keep the next call from
        // returning it as current.
        throw;
    }
    // A new object each time, so tallies handed out earlier do not change under their holders.
    tally_ = std::make_shared<const LibraryTally>(facts_.tally());
    return tally_;
}

} // namespace Tolva
