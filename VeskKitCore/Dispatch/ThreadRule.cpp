#include "VeskKitCore/Dispatch/ThreadRule.h"

#include "VeskKitCore/Dispatch/SerialQueue.h"

#include <QThread>

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>

// Present in sanitizer builds, which symbolise the stack far better than glibc.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace VeskKitCore::ThreadRule {

void broken(const char* rule, const QString& where, const char* file, int line)
{
    const SerialQueue* queue = SerialQueue::current();
    const QByteArray running = queue ? queue->label().toUtf8() : QThread::currentThread()->objectName().toUtf8();
    // Straight to stderr: the logging rules must not be able to hide a broken thread rule.
    std::fprintf(stderr, "Thread rule broken at %s:%d: %s%s%s (running on %s)\n", file, line, rule,
                 where.isEmpty() ? "" : " ", where.toUtf8().constData(),
                 running.isEmpty() ? "an unnamed thread" : running.constData());
    std::fflush(stderr);
    if (__sanitizer_print_stack_trace) {
        __sanitizer_print_stack_trace();
    } else {
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
    }
    std::abort();
}

} // namespace VeskKitCore::ThreadRule
