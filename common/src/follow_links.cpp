// Following the links of a path's last component, dangling ones included.
#include "plexa/follow_links.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace plexa {
namespace {

// The kernel's own limit on links followed in one lookup (MAXSYMLINKS).
constexpr int kMaxLinks = 40;

char* CopyText(void* (*pfnMalloc)(size_t), const char* psz, size_t n) {
  char* pszCopy = static_cast<char*>(pfnMalloc(n + 1));
  if (pszCopy == nullptr) return nullptr;
  memcpy(pszCopy, psz, n);
  pszCopy[n] = '\0';
  return pszCopy;
}

}  // namespace

char* FollowLinks(const char* pszPath, const LinkCalls* pCalls) {
  ssize_t (*pfnReadlink)(const char*, char*, size_t) = readlink;
  void* (*pfnMalloc)(size_t) = malloc;
  if (pCalls != nullptr) {
    if (pCalls->pfnReadlink != nullptr) pfnReadlink = pCalls->pfnReadlink;
    if (pCalls->pfnMalloc != nullptr) pfnMalloc = pCalls->pfnMalloc;
  }
  char* pszCurrent = CopyText(pfnMalloc, pszPath, strlen(pszPath));
  char* pszTarget = static_cast<char*>(pfnMalloc(PATH_MAX));
  if (pszCurrent == nullptr || pszTarget == nullptr) {
    free(pszCurrent);
    free(pszTarget);
    return nullptr;
  }
  for (int nLinks = 0; nLinks <= kMaxLinks; ++nLinks) {
    // No link (EINVAL), nothing there, or a link that cannot be read: here.
    ssize_t nTarget = pfnReadlink(pszCurrent, pszTarget, PATH_MAX);
    if (nTarget <= 0 || nTarget >= PATH_MAX) {
      free(pszTarget);
      return pszCurrent;
    }
    if (nLinks == kMaxLinks) break;
    const char* pszSlash = pszTarget[0] == '/' ? nullptr : strrchr(pszCurrent, '/');
    size_t nDir = pszSlash != nullptr ? static_cast<size_t>(pszSlash + 1 - pszCurrent) : 0;
    size_t nNext = nDir + static_cast<size_t>(nTarget);
    char* pszNext = static_cast<char*>(pfnMalloc(nNext + 1));
    if (pszNext == nullptr) {
      free(pszCurrent);
      free(pszTarget);
      return nullptr;
    }
    memcpy(pszNext, pszCurrent, nDir);
    memcpy(pszNext + nDir, pszTarget, static_cast<size_t>(nTarget));
    pszNext[nNext] = '\0';
    free(pszCurrent);
    pszCurrent = pszNext;
  }
  // The links go round: the path as it is (a lookup fails with ELOOP).
  free(pszCurrent);
  free(pszTarget);
  return CopyText(pfnMalloc, pszPath, strlen(pszPath));
}

}  // namespace plexa
