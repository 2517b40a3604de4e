#pragma once

#include <QtGlobal>

namespace BenchSupport {

// A field of /proc/<pid>/status ("VmRSS:", "VmHWM:") in KiB; `pid` 0 is this process. 0 when unreadable.
qint64 statusKiB(qint64 pid, const char* field);

// The peak resident size of the process starts again from its current size; the size now, in KiB.
qint64 resetPeak(qint64 pid);

} // namespace BenchSupport
