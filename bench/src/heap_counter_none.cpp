// plexa_bench keeps the C library's allocator: its timings carry no
// counting.
#include "probes.h"

namespace plexa_bench {

bool HeapCounterLinked() { return false; }
void HeapStart() {}
HeapFigures HeapStop() { return HeapFigures{0, 0, 0}; }

}  // namespace plexa_bench
