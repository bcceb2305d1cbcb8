// The whole-file reader: refuse what is not a regular file, read no more
// than the cap.
#include "plexa/whole_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace plexa {
namespace {

// First block for a file that claims no size (empty, or a /proc file).
constexpr size_t kFirstBlock = 4096;

// The calls of pCalls, or the C library's.
struct Calls {
  int (*pfnFstat)(int, struct stat*);
  ssize_t (*pfnRead)(int, void*, size_t);
  void* (*pfnRealloc)(void*, size_t);
};

Calls CallsOf(const WholeFileCalls* pCalls) {
  Calls tCalls = {fstat, read, realloc};
  if (pCalls != nullptr) {
    if (pCalls->pfnFstat != nullptr) tCalls.pfnFstat = pCalls->pfnFstat;
    if (pCalls->pfnRead != nullptr) tCalls.pfnRead = pCalls->pfnRead;
    if (pCalls->pfnRealloc != nullptr) tCalls.pfnRealloc = pCalls->pfnRealloc;
  }
  return tCalls;
}

// Room for nWanted bytes (and the NUL) in *ppBlock, of nCapacity bytes so far.
bool Grow(const Calls& tCalls, char** ppBlock, size_t* pnCapacity, size_t nWanted) {
  char* pGrown = static_cast<char*>(tCalls.pfnRealloc(*ppBlock, nWanted + 1));
  if (pGrown == nullptr) return false;
  *ppBlock = pGrown;
  *pnCapacity = nWanted;
  return true;
}

}  // namespace

bool ClearNonBlocking(int fd) {
  int nOff = 0;
  return ioctl(fd, FIONBIO, &nOff) == 0;
}

int OpenWithoutBlocking(const char* pszPath) {
  return open(pszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

WholeFileResult CheckWholeFile(int fd, size_t nMaxSize, const WholeFileCalls* pCalls,
                               size_t* pnClaimed) {
  struct stat st;
  if (CallsOf(pCalls).pfnFstat(fd, &st) != 0) return kWholeFileReadFailed;
  if (!S_ISREG(st.st_mode)) return kWholeFileNotRegular;
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > nMaxSize) return kWholeFileTooLarge;
  *pnClaimed = static_cast<size_t>(st.st_size);
  return kWholeFileRead;
}

ssize_t ReadSome(int fd, void* pBuffer, size_t nSize, const WholeFileCalls* pCalls,
                 bool* pbBlocking) {
  const Calls tCalls = CallsOf(pCalls);
  for (;;) {
    ssize_t nRead = tCalls.pfnRead(fd, pBuffer, nSize);
    if (nRead < 0 && errno == EINTR) continue;
    // Reads of a regular file ignore O_NONBLOCK, except where they would
    // wait (mandatory locks, some network file systems): there, wait as for
    // any file. Cleared only then, which saves a system call on every
    // lookup.
    if (nRead < 0 && errno == EAGAIN && !*pbBlocking && ClearNonBlocking(fd)) {
      *pbBlocking = true;
      continue;
    }
    return nRead;
  }
}

WholeFileResult ReadWholeFd(int fd, size_t nMaxSize, const WholeFileCalls* pCalls, char** ppData,
                            size_t* pnSize) {
  const Calls tCalls = CallsOf(pCalls);
  size_t nClaimed = 0;
  WholeFileResult eChecked = CheckWholeFile(fd, nMaxSize, pCalls, &nClaimed);
  if (eChecked != kWholeFileRead) return eChecked;

  // One byte more than the file claims, so that a file read whole shows its
  // end without another allocation; one more than the cap at the most, so
  // that a file beyond it shows itself.
  const size_t nLimit = nMaxSize + 1;
  size_t nCapacity = nClaimed > 0 ? nClaimed + 1 : kFirstBlock;
  if (nCapacity > nLimit) nCapacity = nLimit;
  char* pBlock = nullptr;
  if (!Grow(tCalls, &pBlock, &nCapacity, nCapacity)) return kWholeFileNoMemory;

  size_t nSize = 0;
  bool bBlocking = false;
  WholeFileResult eResult = kWholeFileRead;
  for (;;) {
    if (nSize == nCapacity) {
      if (nCapacity == nLimit) {
        eResult = kWholeFileTooLarge;
        break;
      }
      size_t nWanted = nCapacity < nLimit / 2 ? nCapacity * 2 : nLimit;
      if (!Grow(tCalls, &pBlock, &nCapacity, nWanted)) {
        eResult = kWholeFileNoMemory;
        break;
      }
    }
    ssize_t nRead = ReadSome(fd, pBlock + nSize, nCapacity - nSize, pCalls, &bBlocking);
    if (nRead < 0) {
      eResult = kWholeFileReadFailed;
      break;
    }
    if (nRead == 0) break;
    nSize += static_cast<size_t>(nRead);
    // A regular file reads short only at its end: once it has given what it
    // claimed, that is the end, without one more read to see it. (A file
    // that claims no size, like those of /proc, may come in pieces.)
    if (nClaimed > 0 && nSize >= nClaimed && nSize < nCapacity) break;
  }
  if (eResult != kWholeFileRead) {
    int nErrno = errno;
    free(pBlock);
    errno = nErrno;
    return eResult;
  }
  pBlock[nSize] = '\0';
  *ppData = pBlock;
  *pnSize = nSize;
  return kWholeFileRead;
}

WholeFileResult ReadWholeFile(const char* pszPath, size_t nMaxSize, const WholeFileCalls* pCalls,
                              char** ppData, size_t* pnSize) {
  int fd = OpenWithoutBlocking(pszPath);
  if (fd < 0) return kWholeFileCannotOpen;
  WholeFileResult eResult = ReadWholeFd(fd, nMaxSize, pCalls, ppData, pnSize);
  int nErrno = errno;
  close(fd);
  errno = nErrno;
  return eResult;
}

}  // namespace plexa
