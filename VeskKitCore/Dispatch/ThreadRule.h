#pragma once

#include <QString>

// Where a piece of state may be touched is written beside it and checked where it is entered:
//   TOLVA_ASSERT_MAIN_THREAD()      the main thread (widgets, UI-facing models, the play queue)
//   TOLVA_ASSERT_OFF_MAIN_THREAD()  never the main thread (anything that may wait on disk or a lock
//                                   held across disk work)
//   TOLVA_ASSERT_ON(queue)          the given serial or concurrent queue
//   TOLVA_ASSERT_NOT_ON(queue)      anywhere but the given queue (a wait that queue must never make)
// Debug and sanitizer builds check (TOLVA_THREAD_CHECKS); a broken rule stops the program with the
// rule, the file and the line, so a test that breaks it fails. Release builds compile the checks away.
namespace VeskKitCore::ThreadRule {

[[noreturn]] void broken(const char* rule, const QString& where, const char* file, int line);

} // namespace VeskKitCore::ThreadRule

#if defined(TOLVA_THREAD_CHECKS)
#include "VeskKitCore/Dispatch/Dispatch.h"

#define TOLVA_ASSERT_MAIN_THREAD()                                                                           \
    do {                                                                                                     \
        if (!::VeskKitCore::isMainThread())                                                                  \
            ::VeskKitCore::ThreadRule::broken("must run on the main thread", {}, __FILE__, __LINE__);         \
    } while (false)
#define TOLVA_ASSERT_OFF_MAIN_THREAD()                                                                       \
    do {                                                                                                     \
        if (::VeskKitCore::isMainThread())                                                                   \
            ::VeskKitCore::ThreadRule::broken("must not run on the main thread", {}, __FILE__, __LINE__);     \
    } while (false)
#define TOLVA_ASSERT_ON(queue)                                                                               \
    do {                                                                                                     \
        if (!(queue).isCurrent())                                                                            \
            ::VeskKitCore::ThreadRule::broken("must run on the queue", (queue).label(), __FILE__, __LINE__);  \
    } while (false)
#define TOLVA_ASSERT_NOT_ON(queue)                                                                           \
    do {                                                                                                     \
        if ((queue).isCurrent())                                                                             \
            ::VeskKitCore::ThreadRule::broken("must not run on the queue", (queue).label(), __FILE__, __LINE__); \
    } while (false)
#else
#define TOLVA_ASSERT_MAIN_THREAD() static_cast<void>(0)
#define TOLVA_ASSERT_OFF_MAIN_THREAD() static_cast<void>(0)
#define TOLVA_ASSERT_ON(queue) static_cast<void>(sizeof(&(queue)))
#define TOLVA_ASSERT_NOT_ON(queue) static_cast<void>(sizeof(&(queue)))
#endif
