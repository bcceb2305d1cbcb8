// Measuring aids linked into the bench programs: the time a save spends in
// its durability calls, and (in plexa_bench_heap only) a counting allocator.
#ifndef PLEXA_BENCH_PROBES_H
#define PLEXA_BENCH_PROBES_H

#include <stddef.h>
#include <stdint.h>

namespace plexa_bench {

// Nanoseconds spent so far inside fsync() and rename(), the calls that make
// a save durable (the store's temp file + fsync + rename + directory fsync).
// The bench program defines both and forwards them to the C library, so the
// store's calls land here.
uint64_t DurabilityNanos();

// Heap use while counting is on: chunk bytes (usable size plus the
// allocator's header word) and the number of allocations.
struct HeapFigures {
  int64_t live_bytes;
  int64_t peak_bytes;
  int64_t allocations;
};

// True in the program that carries the counting allocator.
bool HeapCounterLinked();
// Zeroes the figures and starts counting.
void HeapStart();
// Stops counting and answers the figures since HeapStart().
HeapFigures HeapStop();

}  // namespace plexa_bench

#endif  // PLEXA_BENCH_PROBES_H
