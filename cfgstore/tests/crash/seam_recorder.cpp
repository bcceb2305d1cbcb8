#include "seam_recorder.h"

#include <errno.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Sys.h"
#include "trace.h"

namespace crash {
namespace {

// The seam's entries that never change a file or a name.
const char* const kOnlyLooking[] = {"malloc", "calloc", "realloc", "readlink",
                                    "read",   "stat",   "fstat",   "fstatfs",
                                    "lstat",  "access", "kill",    "getdents64"};

// What each wrapper calls: the entry that was in place before it.
cfs::SysFunction g_apfnNext[cfs::kSysCallCount];
int g_fdTrace = -1;

template <typename R>
long long ResultOf(R result) {
  return static_cast<long long>(result);
}
template <typename T>
long long ResultOf(T* p) {
  return p != nullptr ? 1 : 0;
}

std::string Absolute(const char* path) {
  if (path == nullptr) return "";
  if (path[0] == '/') return path;
  char cwd[4096];
  return std::string(getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".") + "/" + path;
}

std::string Number(long long n) { return std::to_string(n); }

// The arguments of a call, one overload per shape of the entries that may
// change something; any other shape is "?".
std::vector<std::string> Args(long long, const char* path) { return {Absolute(path)}; }
std::vector<std::string> Args(long long, const char* from, const char* to) {
  return {Absolute(from), Absolute(to)};
}
std::vector<std::string> Args(long long, const char* path, int flags, mode_t mode) {
  return {Absolute(path), Number(flags), Number(mode)};
}
std::vector<std::string> Args(long long, int fd) { return {Number(fd)}; }
std::vector<std::string> Args(long long result, int fd, const void* data, size_t) {
  // What reached the file: the bytes the call took.
  size_t written = result > 0 ? static_cast<size_t>(result) : 0;
  return {Number(fd), std::string(static_cast<const char*>(data), written)};
}
std::vector<std::string> Args(long long, int fd, mode_t mode) { return {Number(fd), Number(mode)}; }
// Shapes of calls the seam may take in (fchown, ftruncate).
[[maybe_unused]] std::vector<std::string> Args(long long, int fd, uid_t uid, gid_t gid) {
  return {Number(fd), Number(static_cast<int>(uid)), Number(static_cast<int>(gid))};
}
[[maybe_unused]] std::vector<std::string> Args(long long, int fd, off_t length) {
  return {Number(fd), Number(length)};
}
template <typename... A>
std::vector<std::string> Args(long long, A...) {
  return {"?"};
}

// Writes one call of the named entry to the trace, errno kept.
struct Noter {
  const char* name;
  long long result;

  template <typename... A>
  void operator()(A... args) const {
    if (SeamEntryOnlyLooks(name)) return;
    int err = errno;
    Call call;
    call.name = name;
    call.result = result;
    call.err = err;
    call.args = Args(result, args...);
    std::string line = TraceLine(call);
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
      ssize_t n = ::write(g_fdTrace, p, left);
      if (n <= 0 && errno == EINTR) continue;
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
    errno = err;
  }
};

// RecordingMalloc, RecordingOpen, ...: the entry before, then the note.
#define CRASH_RECORDING_ENTRY(Name, name, Result, Params, Arguments, Default)                  \
  Result Recording##Name Params {                                                              \
    Result result = reinterpret_cast<Result(*) Params>(g_apfnNext[cfs::kSys##Name]) Arguments; \
    Noter{name, ResultOf(result)} Arguments;                                                   \
    return result;                                                                             \
  }
CFS_SYS_CALLS(CRASH_RECORDING_ENTRY)
#undef CRASH_RECORDING_ENTRY

}  // namespace

bool SeamEntryOnlyLooks(const char* name) {
  for (const char* looking : kOnlyLooking) {
    if (strcmp(looking, name) == 0) return true;
  }
  return false;
}

void RecordSeam(int fdTrace) {
  g_fdTrace = fdTrace;
#define CRASH_INSTALL(Name, name, Result, Params, Arguments, Default) \
  g_apfnNext[cfs::kSys##Name] = cfs::GetSysCall(name);                \
  cfs::SetSysCall(name, reinterpret_cast<cfs::SysFunction>(&Recording##Name));
  CFS_SYS_CALLS(CRASH_INSTALL)
#undef CRASH_INSTALL
}

}  // namespace crash
