// A counting allocator for plexa_bench_heap: malloc and its family replaced
// in the executable (the libraries take them from the process), counting
// into the figures of probes.h and forwarding to glibc's allocator.
#include <errno.h>
#include <malloc.h>
#include <stddef.h>

#include <atomic>

#include "probes.h"

extern "C" {
// These are glibc's own entry points. The replacements below forward to them, because calling
// malloc or free there would land in the replacement again and recurse without end.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* ptr, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* ptr);
}

namespace {

// Constant-initialised, so the replacements can use these before any constructor has run.
std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};
std::atomic<int64_t> g_allocations{0};

// What a block costs on the heap: its usable size and the size word in
// front of it.
int64_t ChunkBytes(void* ptr) {
  return static_cast<int64_t>(malloc_usable_size(ptr) + sizeof(size_t));
}

void Counted(void* ptr) {
  if (ptr == nullptr || !g_counting.load(std::memory_order_relaxed)) return;
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // fetch_add answers the figure before the addition, so the block is added once more to get the
  // new total for the peak.
  int64_t live = g_live.fetch_add(ChunkBytes(ptr), std::memory_order_relaxed) + ChunkBytes(ptr);
  int64_t peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
  // has stored one at least as high.
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

void Uncounted(void* ptr) {
  if (ptr == nullptr || !g_counting.load(std::memory_order_relaxed)) return;
  g_live.fetch_sub(ChunkBytes(ptr), std::memory_order_relaxed);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
  void* ptr = __libc_malloc(size);
  Counted(ptr);
  return ptr;
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  void* ptr = __libc_calloc(count, size);
  Counted(ptr);
  return ptr;
}

__attribute__((visibility("default"))) void* realloc(void* ptr, size_t size) {
  // Read first, because the old block may be gone after __libc_realloc.
  int64_t old_bytes = ptr != nullptr ? ChunkBytes(ptr) : 0;
  void* grown = __libc_realloc(ptr, size);
  if (grown == nullptr) {
    // Size 0 released the block; otherwise it is still there.
    if (size == 0 && g_counting.load(std::memory_order_relaxed)) {
      g_live.fetch_sub(old_bytes, std::memory_order_relaxed);
    }
    return nullptr;
  }
  if (g_counting.load(std::memory_order_relaxed)) {
    // A resize counts as one more allocation and moves the live figure by the difference: going
    // from a 32-byte chunk to a 112-byte one adds 80.
    g_live.fetch_sub(old_bytes, std::memory_order_relaxed);
    Counted(grown);
  }
  return grown;
}

__attribute__((visibility("default"))) void free(void* ptr) {
  Uncounted(ptr);
  __libc_free(ptr);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
  void* ptr = __libc_memalign(alignment, size);
  Counted(ptr);
  return ptr;
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
  // memalign does the counting; a second Counted here would double the block.
  return memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment,
                                                          size_t size) {
  // With 8-byte pointers, 24 passes the first test, but 24 & 23 is 16, so it is refused as no
  // power of two.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* ptr = memalign(alignment, size);
  if (ptr == nullptr) return ENOMEM;
  *out = ptr;
  return 0;
}

}  // extern "C"

namespace plexa_bench {

bool HeapCounterLinked() { return true; }

void HeapStart() {
  g_live.store(0, std::memory_order_relaxed);
  g_peak.store(0, std::memory_order_relaxed);
  g_allocations.store(0, std::memory_order_relaxed);
  // Switched on last, so nothing this thread allocates is counted and then zeroed.
  g_counting.store(true, std::memory_order_relaxed);
}

HeapFigures HeapStop() {
  g_counting.store(false, std::memory_order_relaxed);
  return HeapFigures{g_live.load(std::memory_order_relaxed), g_peak.load(std::memory_order_relaxed),
                     g_allocations.load(std::memory_order_relaxed)};
}

}  // namespace plexa_bench
