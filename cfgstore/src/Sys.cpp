// The seam's table: its entries, their defaults, and lookup by name.
#include "Sys.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace cfs {
namespace {

// Wrappers where the C library's declaration does not fit an entry: open
// takes its mode through "...", stat, lstat, fstat and fstatfs may be
// inline functions or renamed by the headers, and getdents64 has no
// function of its own in the boards' C libraries (readdir calls it).
int SystemOpen(const char* pszPath, int nFlags, mode_t nMode) {
  return open(pszPath, nFlags, nMode);
}
int SystemStat(const char* pszPath, struct stat* pst) { return stat(pszPath, pst); }
int SystemFstat(int fd, struct stat* pst) { return fstat(fd, pst); }
int SystemLstat(const char* pszPath, struct stat* pst) { return lstat(pszPath, pst); }
int SystemFstatfs(int fd, struct statfs* pst) { return fstatfs(fd, pst); }
ssize_t SystemGetdents(int fd, void* pBuffer, size_t nSize) {
  return syscall(SYS_getdents64, fd, pBuffer, nSize);
}

SysCall* FindSysCall(const char* pszName) {
  if (pszName == NULL) return NULL;
  for (SysCall& call : g_aSysCalls) {
    if (strcmp(call.pszName, pszName) == 0) return &call;
  }
  return NULL;
}

}  // namespace

SysCall g_aSysCalls[kSysCallCount] = {
#define CFS_SYS_ENTRY(Name, name, Result, Params, Args, Default)                \
  {name, reinterpret_cast<SysFunction>(static_cast<Result(*) Params>(Default)), \
   reinterpret_cast<SysFunction>(static_cast<Result(*) Params>(Default))},
    CFS_SYS_CALLS(CFS_SYS_ENTRY)
#undef CFS_SYS_ENTRY
};

const plexa::WholeFileCalls g_tWholeFileCalls = {SysFstat, SysRead, SysRealloc};
const plexa::LinkCalls g_tLinkCalls = {SysReadlink, SysMalloc};

bool SetSysCall(const char* pszName, SysFunction pfn) {
  SysCall* pCall = FindSysCall(pszName);
  if (pCall == NULL) return false;
  pCall->pfnCurrent = pfn != NULL ? pfn : pCall->pfnDefault;
  return true;
}

SysFunction GetSysCall(const char* pszName) {
  const SysCall* pCall = FindSysCall(pszName);
  return pCall != NULL ? pCall->pfnCurrent : NULL;
}

void ResetSysCalls() {
  for (SysCall& call : g_aSysCalls) call.pfnCurrent = call.pfnDefault;
}

}  // namespace cfs
