#pragma once

#include "TolvaCore/Nearby/FileServer/StagedUpload.h"

#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QObject>
#include <QRgb>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The server's objects live on its own thread (one event loop serves every connection); each entry
// point checks it runs there.
#if defined(TOLVA_THREAD_CHECKS)
#define TOLVA_ASSERT_OWN_THREAD(object)                                                                      \
    do {                                                                                                     \
        if (QThread::currentThread() != (object)->thread())                                                  \
            ::VeskKitCore::ThreadRule::broken("must run on the file server's thread", {}, __FILE__, __LINE__); \
    } while (false)
#else
#define TOLVA_ASSERT_OWN_THREAD(object) static_cast<void>(object)
#endif

namespace Tolva::FileServer {

// What every connection of one run shares: set before the run starts and never changed, except the
// accent colour, which the theme may change at any time.
struct ServerSite {
    QString token;                                               // 32 hex digits, new for each run
    qint64 uploadLimit = 0;                                      // bytes of one request body
    std::chrono::milliseconds idleTimeout{30000};                // a silent connection is dropped after it
    std::function<std::optional<QString>()> libraryFolder;       // called on the server's thread
    std::function<void(std::vector<StagedUpload::Saved>)> uploaded; // called on the server's thread
    std::shared_ptr<std::atomic<QRgb>> accent;
};

} // namespace Tolva::FileServer
