#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace VeskKitCore {

// The ordinary ways of changing threads. None of the main-queue helpers runs the work at once, also
// when called on the main thread.
void onMainQueue(std::function<void()> work);
void delay(double seconds, std::function<void()> work);
// Work that may block (files, the network) on the process's background queue, whose threads end when
// idle. Its locks are the sanitizers' to see, unlike those of Qt's thread pool.
void inBackground(std::function<void()> work);
// Returns once everything handed to inBackground before the call has run (tests).
void waitForBackgroundWork();
// Lets the background queue and the CPU pool finish what they hold, serving the main queue meanwhile
// (their work may end by posting to it), for at most the given time. Called once the program's event
// loop has ended, so that no worker runs on into objects the end of the process destroys. Returns
// whether they finished.
bool finishBackgroundWork(std::chrono::milliseconds limit);
bool randomBool();

bool isMainThread();

} // namespace VeskKitCore
