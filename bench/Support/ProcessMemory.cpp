/*
 * Takes a process's memory figures from the kernel's /proc files and restarts its peak count
 * there; in both functions pid 0 selects the calling process.
 */
#include "ProcessMemory.h"

#include <QFile>
#include <QList>

namespace BenchSupport {

qint64 statusKiB(qint64 pid, const char* field)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line "VmRSS:   5120 kB" loses its prefix and padding, and the part before the next
        // space gives 5120.
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

qint64 resetPeak(qint64 pid)
{
    QFile reset(pid ? QStringLiteral("/proc/%1/clear_refs").arg(pid) : QStringLiteral("/proc/self/clear_refs"));
    // The kernel then lowers VmHWM to the current VmRSS; if the file cannot be opened, the old
    // peak stands.
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    return statusKiB(pid, "VmRSS:");
}

} // namespace BenchSupport
