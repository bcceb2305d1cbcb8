// Durable file writing: replace a file through a synced temporary beside it,
// and keep a copy of one (a hard link, or the bytes where there are none).
#include "DurableFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Holds.h"
#include "Sys.h"
#include "Text.h"

namespace cfs {
namespace {

// The serial number of the last temporary name of this process.
unsigned int g_nTempSerial = 0;

// A name beside pszPath that no other writer uses: two processes, or two
// threads, may save the same file at once.
char* TempNameFor(const char* pszPath) {
  unsigned int nSerial = __atomic_add_fetch(&g_nTempSerial, 1, __ATOMIC_RELAXED);
  char szSuffix[48];
  snprintf(szSuffix, sizeof szSuffix, ".tmp-%ld-%u", static_cast<long>(getpid()), nSerial);
  return JoinText(pszPath, szSuffix);
}

// The file a path names after following symbolic links, so that a link to
// the real storage stays a link. A path that does not resolve is used as
// it is.
char* ResolvedPath(const char* pszPath) {
  char* pszReal = SysRealpath(pszPath, NULL);
  if (pszReal == NULL) return DupText(pszPath);
  char* pszCopy = DupText(pszReal);  // released like every other text of ours
  free(pszReal);
  return pszCopy;
}

// Forces a directory entry change (a rename) to the medium. File systems
// that cannot sync a directory make it durable by themselves or not at all.
void SyncDirectoryOf(const char* pszPath) {
  const char* pszSlash = strrchr(pszPath, '/');
  char* pszDir = pszSlash == NULL ? DupText(".")
                 : pszSlash == pszPath ? DupText("/")
                                       : DupTextN(pszPath, static_cast<size_t>(pszSlash - pszPath));
  if (pszDir == NULL) return;
  int fd = SysOpen(pszDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  free(pszDir);
  if (fd < 0) return;
  SysFsync(fd);
  SysClose(fd);
}

bool WriteAll(int fd, const char* pData, size_t nSize) {
  while (nSize > 0) {
    ssize_t nWritten = SysWrite(fd, pData, nSize);
    if (nWritten < 0 && errno == EINTR) continue;
    if (nWritten <= 0) return false;
    pData += nWritten;
    nSize -= static_cast<size_t>(nWritten);
  }
  return true;
}

// Creates a fresh file for writing; its name is stored in *ppszTemp.
int CreateTemp(const char* pszPath, char** ppszTemp) {
  for (int nAttempt = 0; nAttempt < 100; ++nAttempt) {
    char* pszTemp = TempNameFor(pszPath);
    if (pszTemp == NULL) return -1;
    int fd = SysOpen(pszTemp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *ppszTemp = pszTemp;
      return fd;
    }
    free(pszTemp);
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Reads a whole file into a malloc'd block.
char* ReadWhole(const char* pszPath, size_t* pnSize) {
  int fd = SysOpen(pszPath, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return NULL;
  size_t nCapacity = 4096;
  size_t nSize = 0;
  char* pData = static_cast<char*>(SysMalloc(nCapacity));
  while (pData != NULL) {
    if (nSize == nCapacity) {
      char* pGrown = static_cast<char*>(SysRealloc(pData, nCapacity * 2));
      if (pGrown == NULL) {
        free(pData);
        pData = NULL;
        break;
      }
      pData = pGrown;
      nCapacity *= 2;
    }
    ssize_t nRead = SysRead(fd, pData + nSize, nCapacity - nSize);
    if (nRead < 0 && errno == EINTR) continue;
    if (nRead < 0) {
      free(pData);
      pData = NULL;
    } else if (nRead == 0) {
      break;
    } else {
      nSize += static_cast<size_t>(nRead);
    }
  }
  SysClose(fd);
  *pnSize = nSize;
  return pData;
}

}  // namespace

ReplaceResult ReplaceFile(const char* pszPath, const char* pData, size_t nSize) {
  char* pszTarget = ResolvedPath(pszPath);
  if (pszTarget == NULL) return kCannotCreate;
  HeapHold holdTarget(pszTarget);
  char* pszTemp = NULL;
  int fd = CreateTemp(pszTarget, &pszTemp);
  if (fd < 0) return kCannotCreate;
  HeapHold holdTemp(pszTemp);
  struct stat st;
  if (SysStat(pszTarget, &st) == 0 && S_ISREG(st.st_mode)) SysFchmod(fd, st.st_mode & 07777);
  bool bOk = WriteAll(fd, pData, nSize);
  // fsync is refused (EINVAL) only where there is nothing to flush.
  if (bOk && SysFsync(fd) != 0 && errno != EINVAL) bOk = false;
  if (SysClose(fd) != 0) bOk = false;
  if (bOk && SysRename(pszTemp, pszTarget) != 0) bOk = false;
  if (!bOk) {
    SysUnlink(pszTemp);
    return kWriteFailed;
  }
  SyncDirectoryOf(pszTarget);
  return kReplaced;
}

bool KeepCopy(const char* pszPath, const char* pszCopyPath) {
  char* pszSource = ResolvedPath(pszPath);
  if (pszSource == NULL) return false;
  HeapHold holdSource(pszSource);
  char* pszTemp = TempNameFor(pszCopyPath);
  if (pszTemp == NULL) return false;
  HeapHold holdTemp(pszTemp);
  if (SysLink(pszSource, pszTemp) == 0) {
    if (SysRename(pszTemp, pszCopyPath) == 0) {
      SyncDirectoryOf(pszCopyPath);
      return true;
    }
    SysUnlink(pszTemp);
    return false;
  }
  if (errno == ENOENT) return false;  // nothing to keep
  // No hard links here (FAT, or another file system): copy the bytes.
  size_t nSize = 0;
  char* pData = ReadWhole(pszSource, &nSize);
  if (pData == NULL) return false;
  ReplaceResult result = ReplaceFile(pszCopyPath, pData, nSize);
  free(pData);
  return result == kReplaced;
}

}  // namespace cfs
