// fsync and rename, timed. The executable exports them, so libCFS (which
// takes them from the process like any other C library call) calls these,
// and these call the C library's own.
#include <dlfcn.h>
#include <time.h>

#include <atomic>

#include "probes.h"

namespace {

std::atomic<uint64_t> g_durability_ns{0};

uint64_t NowNanos() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  static const auto real = Next<int (*)(int)>("fsync");
  uint64_t start = NowNanos();
  int result = real(fd);
  g_durability_ns.fetch_add(NowNanos() - start, std::memory_order_relaxed);
  return result;
}

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) {
  static const auto real = Next<int (*)(const char*, const char*)>("rename");
  uint64_t start = NowNanos();
  int result = real(from, to);
  g_durability_ns.fetch_add(NowNanos() - start, std::memory_order_relaxed);
  return result;
}

namespace plexa_bench {

uint64_t DurabilityNanos() { return g_durability_ns.load(std::memory_order_relaxed); }

}  // namespace plexa_bench
