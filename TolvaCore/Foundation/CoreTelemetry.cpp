/*
 * Keeps one process-wide handler behind a mutex and passes signals to it. Readers copy the shared
 * pointer under the lock and use it after the release, so a replaced handler lives on until the
 * calls already running through it return.
 */
#include "TolvaCore/Foundation/CoreTelemetry.h"

#include <memory>
#include <mutex>

namespace Tolva::CoreTelemetry {

namespace {
std::mutex hookMutex;
std::shared_ptr<const Handler> installed;

std::shared_ptr<const Handler> current()
{
    std::lock_guard lock(hookMutex);
    return installed;
}
} // namespace

Handler handler()
{
    const auto hook = current();
    return hook ? *hook : Handler{};
}

void setHandler(Handler handler)
{
    // An empty function becomes a null pointer, so signal() has only one case to test.
    auto replacement = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
    std::lock_guard lock(hookMutex);
    installed = std::move(replacement);
}

void signal(const QString& name, const Parameters& parameters)
{
    if (const auto hook = current())
        (*hook)(name, parameters);
}

} // namespace Tolva::CoreTelemetry
