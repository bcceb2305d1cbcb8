// The seam between the store and the system: memory and file-writing calls
// go through this table so tests can make them fail (no memory, a full
// disk, an I/O error). Production code never changes it.
#ifndef CFS_SYS_H
#define CFS_SYS_H

#include <stddef.h>
#include <sys/types.h>

namespace cfs {

struct SysCalls {
  void* (*pfnMalloc)(size_t nSize);
  void* (*pfnCalloc)(size_t nCount, size_t nSize);
  void* (*pfnRealloc)(void* p, size_t nSize);
  int (*pfnOpen)(const char* pszPath, int nFlags, mode_t nMode);
  ssize_t (*pfnWrite)(int fd, const void* pData, size_t nSize);
  int (*pfnFsync)(int fd);
  int (*pfnClose)(int fd);
  int (*pfnRename)(const char* pszFrom, const char* pszTo);
  int (*pfnLink)(const char* pszFrom, const char* pszTo);
};

// The active table.
SysCalls& Sys();

// Restores the system's own calls.
void ResetSys();

// A heap copy of a text (released with free), or null when out of memory.
char* DupText(const char* psz);

// A heap copy of the first nLength bytes of a text, NUL-terminated (released
// with free), or null when out of memory.
char* DupTextN(const char* psz, size_t nLength);

// A heap copy of two texts joined, or null when out of memory.
char* JoinText(const char* pszHead, const char* pszTail);

}  // namespace cfs

#endif  // CFS_SYS_H
