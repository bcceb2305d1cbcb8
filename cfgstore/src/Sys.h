// The seam between the store and the system: every allocation and every
// system call the store makes goes through one table of named entries
// ({name, current, default}), so a test can make any one of them fail by
// its name (no memory, a full disk, an I/O error) and put it back.
// Production code never changes the table.
//
// Not here: free, getpid, and the calls on a stream or a descriptor that is
// already open (getc, fseek, fclose, setvbuf, the ioctl that clears
// O_NONBLOCK): none of them changes a file or fails in a way the store
// could notice or act on.
#ifndef CFS_SYS_H
#define CFS_SYS_H

#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include "plexa/follow_links.h"
#include "plexa/whole_file.h"

// X(Name, "name", result, (parameters), (arguments), default function):
// one entry of the table. The default is the C library's call, or a
// wrapper of it in Sys.cpp where the library's declaration does not fit.
#define CFS_SYS_CALLS(X)                                                                           \
  X(Malloc, "malloc", void*, (size_t nSize), (nSize), malloc)                                      \
  X(Calloc, "calloc", void*, (size_t nCount, size_t nSize), (nCount, nSize), calloc)               \
  X(Realloc, "realloc", void*, (void* p, size_t nSize), (p, nSize), realloc)                       \
  X(Readlink, "readlink", ssize_t, (const char* pszPath, char* pszBuffer, size_t nSize),           \
    (pszPath, pszBuffer, nSize), readlink)                                                         \
  X(Open, "open", int, (const char* pszPath, int nFlags, mode_t nMode), (pszPath, nFlags, nMode),  \
    SystemOpen)                                                                                    \
  X(Read, "read", ssize_t, (int fd, void* pData, size_t nSize), (fd, pData, nSize), read)          \
  X(Write, "write", ssize_t, (int fd, const void* pData, size_t nSize), (fd, pData, nSize), write) \
  X(Fsync, "fsync", int, (int fd), (fd), fsync)                                                    \
  X(Close, "close", int, (int fd), (fd), close)                                                    \
  X(Stat, "stat", int, (const char* pszPath, struct stat* pst), (pszPath, pst), SystemStat)        \
  X(Fstat, "fstat", int, (int fd, struct stat* pst), (fd, pst), SystemFstat)                       \
  X(Fstatfs, "fstatfs", int, (int fd, struct statfs* pst), (fd, pst), SystemFstatfs)               \
  X(Lstat, "lstat", int, (const char* pszPath, struct stat* pst), (pszPath, pst), SystemLstat)     \
  X(Fchmod, "fchmod", int, (int fd, mode_t nMode), (fd, nMode), fchmod)                            \
  X(Fchown, "fchown", int, (int fd, uid_t nOwner, gid_t nGroup), (fd, nOwner, nGroup), fchown)     \
  X(Ftruncate, "ftruncate", int, (int fd, off_t nSize), (fd, nSize), ftruncate)                    \
  X(Access, "access", int, (const char* pszPath, int nMode), (pszPath, nMode), access)             \
  X(Rename, "rename", int, (const char* pszFrom, const char* pszTo), (pszFrom, pszTo), rename)     \
  X(Link, "link", int, (const char* pszFrom, const char* pszTo), (pszFrom, pszTo), link)           \
  X(Unlink, "unlink", int, (const char* pszPath), (pszPath), unlink)                               \
  X(Getdents, "getdents64", ssize_t, (int fd, void* pBuffer, size_t nSize), (fd, pBuffer, nSize),  \
    SystemGetdents)                                                                                \
  X(Kill, "kill", int, (pid_t nPid, int nSignal), (nPid, nSignal), kill)

namespace cfs {

// Any entry's function, stored without its type; converted back to its
// own type at the call.
typedef void (*SysFunction)();

struct SysCall {
  const char* pszName;
  SysFunction pfnCurrent;
  SysFunction pfnDefault;
};

// clang-format off
enum SysCallId {
#define CFS_SYS_ID(Name, name, Result, Params, Args, Default) kSys##Name,
  CFS_SYS_CALLS(CFS_SYS_ID)
#undef CFS_SYS_ID
  kSysCallCount
};
// clang-format on

// The table, in the order of CFS_SYS_CALLS. Hidden: reached directly, not
// through the global offset table.
extern SysCall g_aSysCalls[kSysCallCount] __attribute__((visibility("hidden")));

// SysMalloc(nSize), SysOpen(pszPath, nFlags, nMode), ...: the current entry.
#define CFS_SYS_CALL(Name, name, Result, Params, Args, Default)                         \
  inline Result Sys##Name Params {                                                      \
    return reinterpret_cast<Result(*) Params>(g_aSysCalls[kSys##Name].pfnCurrent) Args; \
  }
CFS_SYS_CALLS(CFS_SYS_CALL)
#undef CFS_SYS_CALL

// The seam's fstat, read and realloc, for plexa_textfile's readers.
extern const plexa::WholeFileCalls g_tWholeFileCalls __attribute__((visibility("hidden")));

// The seam's readlink and malloc, for plexa::FollowLinks.
extern const plexa::LinkCalls g_tLinkCalls __attribute__((visibility("hidden")));

// Puts pfn in place of the named entry (null: its default again). False,
// changing nothing, when there is no entry of that name.
bool SetSysCall(const char* pszName, SysFunction pfn);

// The named entry's current function, or null when there is none.
SysFunction GetSysCall(const char* pszName);

// Every entry back to its default.
void ResetSysCalls();

}  // namespace cfs

#endif  // CFS_SYS_H
