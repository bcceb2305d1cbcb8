// The seam between the store and the system: memory and (for writing) file
// calls go through this table so tests can make them fail. Production code
// never changes it.
#ifndef CFS_SYS_H
#define CFS_SYS_H

#include <stddef.h>
#include <sys/types.h>

namespace cfs {

struct SysCalls {
  void* (*pfnMalloc)(size_t nSize);
  void* (*pfnCalloc)(size_t nCount, size_t nSize);
  void* (*pfnRealloc)(void* p, size_t nSize);
};

// The active table.
SysCalls& Sys();

// Restores the system's own calls.
void ResetSys();

// A heap copy of a text (released with free), or null when out of memory.
char* DupText(const char* psz);

}  // namespace cfs

#endif  // CFS_SYS_H
