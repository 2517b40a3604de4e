#pragma once

#include "TolvaCore/Nearby/Trust/BrowsingSession.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Tolva::Multipeer {

// The registry of browsing sessions, at most one per device (by fingerprint). Any thread: one lock.
class SessionManager {
public:
    // Registers the session; an older session of the same device is invalidated and dropped.
    void registerSession(std::shared_ptr<BrowsingSession> session);
    // The device's valid session, if any.
    std::shared_ptr<BrowsingSession> session(const QString& fingerprint) const;
    // Invalidates and drops the device's session; answers the one ended.
    std::shared_ptr<BrowsingSession> end(const QString& fingerprint);

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<BrowsingSession>> sessions_;
};

} // namespace Tolva::Multipeer
