/*
 * Writes text as UTF-8 to standard output under one process-wide lock, so lines from different
 * threads do not mix.
 */
#include "VeskKitCore/Console.h"

#include <cstdio>
#include <mutex>

namespace VeskKitCore {

void printLine(const QString& line)
{
    static std::mutex mutex;
    const QByteArray bytes = line.toUtf8();
    std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace VeskKitCore
