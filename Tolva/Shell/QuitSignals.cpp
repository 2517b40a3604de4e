/*
 * Carries a quit signal from its handler to the Qt event loop through a pipe. The pipe exists
 * before the handlers are installed, and the old handlers return before it is closed, so the order
 * in both places matters.
 */
#include "Tolva/Shell/QuitSignals.h"

#include "VeskKitCore/Logging/LogCategories.h"
#include "VeskKitCore/Dispatch/ThreadRule.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Tolva {

namespace {
// Written by the signal handler only; set while a QuitSignals exists.
volatile std::sig_atomic_t writeEnd = -1;

extern "C" void onQuitSignal(int)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request to quit.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}
} // namespace

QuitSignals::QuitSignals()
{
    TOLVA_ASSERT_MAIN_THREAD();
    int ends[2];
    // Non-blocking at both ends: a full pipe cannot hang the handler, and the draining read stops
    // once the pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(Log::kit) << "Quit signals are not handled: no pipe:" << std::strerror(errno);
        return;
    }
    readEnd_ = ends[0];
    writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = &onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &previousTerm_);
    sigaction(SIGINT, &action, &previousInt_);
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Several signals may have left several bytes; they are drained together.
        while (::read(readEnd_, bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
}

QuitSignals::~QuitSignals()
{
    TOLVA_ASSERT_MAIN_THREAD();
    // Without a pipe, no handler was installed and there is nothing to undo.
    if (readEnd_ < 0)
        return;
    sigaction(SIGTERM, &previousTerm_, nullptr);
    sigaction(SIGINT, &previousInt_, nullptr);
    delete notifier_;
    ::close(static_cast<int>(writeEnd));
    writeEnd = -1;
    ::close(readEnd_);
}

} // namespace Tolva
