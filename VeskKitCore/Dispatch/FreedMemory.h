#pragma once

namespace VeskKitCore {

// Hands the memory freed so far back to the system, on the background queue (one hand-back waiting at
// a time). For the end of something large made on many threads (a closed library): its blocks, freed
// into each thread's allocator arena, otherwise stay with the process, and what is made next lands in
// other arenas beside them. Any thread.
void handBackFreedMemory();

} // namespace VeskKitCore
