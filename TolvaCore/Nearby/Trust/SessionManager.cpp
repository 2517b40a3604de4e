/*
 * Keeps the sessions in a vector under one mutex; registering first ends the older session of that
 * fingerprint, and lookups pass over sessions that are no longer valid.
 */
#include "TolvaCore/Nearby/Trust/SessionManager.h"

#include <algorithm>

namespace Tolva::Multipeer {

void SessionManager::registerSession(std::shared_ptr<BrowsingSession> session)
{
    // Must come before the lock below: end() takes the same mutex, which is not recursive.
    end(session->peer().fingerprint);
    std::lock_guard lock(mutex_);
    sessions_.push_back(std::move(session));
}

std::shared_ptr<BrowsingSession> SessionManager::session(const QString& fingerprint) const
{
    std::lock_guard lock(mutex_);
    const auto it = std::ranges::find_if(sessions_, [&](const auto& session) {
        return session->peer().fingerprint == fingerprint && session->isValid();
    });
    return it == sessions_.end() ? nullptr : *it;
}

std::shared_ptr<BrowsingSession> SessionManager::end(const QString& fingerprint)
{
    std::shared_ptr<BrowsingSession> ended;
    std::lock_guard lock(mutex_);
    std::erase_if(sessions_, [&](const auto& session) {
        if (session->peer().fingerprint != fingerprint)
            return false;
        session->invalidate();
        // This copy keeps the session alive for the caller after the erase.
        ended = session;
        return true;
    });
    return ended;
}

} // namespace Tolva::Multipeer
