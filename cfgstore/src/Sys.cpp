#include "Sys.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace cfs {
namespace {

int SystemOpen(const char* pszPath, int nFlags, mode_t nMode) { return open(pszPath, nFlags, nMode); }

SysCalls SystemCalls() {
  return SysCalls{malloc, calloc, realloc, SystemOpen, write, fsync, close, rename, link};
}

SysCalls g_sys = SystemCalls();

}  // namespace

SysCalls& Sys() { return g_sys; }

void ResetSys() { g_sys = SystemCalls(); }

char* DupText(const char* psz) { return DupTextN(psz, strlen(psz)); }

char* DupTextN(const char* psz, size_t nLength) {
  char* pszCopy = static_cast<char*>(g_sys.pfnMalloc(nLength + 1));
  if (pszCopy != NULL) {
    memcpy(pszCopy, psz, nLength);
    pszCopy[nLength] = '\0';
  }
  return pszCopy;
}

char* JoinText(const char* pszHead, const char* pszTail) {
  size_t nHead = strlen(pszHead);
  size_t nTail = strlen(pszTail) + 1;
  char* pszJoined = static_cast<char*>(g_sys.pfnMalloc(nHead + nTail));
  if (pszJoined != NULL) {
    memcpy(pszJoined, pszHead, nHead);
    memcpy(pszJoined + nHead, pszTail, nTail);
  }
  return pszJoined;
}

}  // namespace cfs
