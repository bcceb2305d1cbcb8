/* stat, fstat and lstat (64-bit) through their entry points of the floor; see
 * plexa/glibc_floor.h. */
#define _LARGEFILE64_SOURCE 1
#include <sys/stat.h>

#include "plexa/glibc_floor.h"

enum { kStatVersion = PLEXA_GLIBC_STAT_VERSION };

/* The old entry points take a structure version ahead of the usual arguments. The public calls
   have none, so each wrapper below puts kStatVersion in front and passes the result on unchanged,
   with errno as the old call left it. */
int old_xstat64(int nVersion, const char* pszPath, struct stat64* pStat);
int old_fxstat64(int nVersion, int fd, struct stat64* pStat);
int old_lxstat64(int nVersion, const char* pszPath, struct stat64* pStat);
PLEXA_GLIBC_PIN(old_xstat64, __xstat64);
PLEXA_GLIBC_PIN(old_fxstat64, __fxstat64);
PLEXA_GLIBC_PIN(old_lxstat64, __lxstat64);

int __wrap_stat64(const char* pszPath, struct stat64* pStat) {
  return old_xstat64(kStatVersion, pszPath, pStat);
}

int __wrap_fstat64(int fd, struct stat64* pStat) { return old_fxstat64(kStatVersion, fd, pStat); }

int __wrap_lstat64(const char* pszPath, struct stat64* pStat) {
  return old_lxstat64(kStatVersion, pszPath, pStat);
}
