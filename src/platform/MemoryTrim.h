#pragma once

// Hands the heap memory that was freed back to the system, after a large short-lived
// allocation (parsing a big file) that would otherwise stay counted against the process.
// Costs a few milliseconds; call after such work, never in a loop.
namespace MemoryTrim {
void releaseFreed();
}
