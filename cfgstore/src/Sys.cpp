#include "Sys.h"

#include <stdlib.h>
#include <string.h>

namespace cfs {
namespace {

SysCalls SystemCalls() { return SysCalls{malloc, calloc, realloc}; }

SysCalls g_sys = SystemCalls();

}  // namespace

SysCalls& Sys() { return g_sys; }

void ResetSys() { g_sys = SystemCalls(); }

char* DupText(const char* psz) {
  size_t nSize = strlen(psz) + 1;
  char* pszCopy = static_cast<char*>(g_sys.pfnMalloc(nSize));
  if (pszCopy != NULL) memcpy(pszCopy, psz, nSize);
  return pszCopy;
}

}  // namespace cfs
