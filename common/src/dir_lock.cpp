// The directory lock of the programs that change configuration files.
#include "plexa/dir_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace plexa {
namespace {

// How long to sleep between two tries.
constexpr unsigned int kRetryMs = 10;

// Opens the directory that holds pszFile after following symbolic links,
// where a save puts the file's new content; -1 when there is none.
int OpenDirectoryOf(const char* pszFile) {
  char* pszReal = realpath(pszFile, nullptr);
  char* pszDir = DirectoryOf(pszReal != nullptr ? pszReal : pszFile);
  free(pszReal);
  if (pszDir == nullptr) return -1;
  int fd = open(pszDir, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  free(pszDir);
  return fd;
}

void SleepMs(unsigned int nMs) {
  struct timespec tWait = {static_cast<time_t>(nMs / 1000),
                           static_cast<long>(nMs % 1000) * 1000000L};
  while (nanosleep(&tWait, &tWait) != 0 && errno == EINTR) {
  }
}

}  // namespace

char* DirectoryOf(const char* pszPath) {
  const char* pszSlash = strrchr(pszPath, '/');
  if (pszSlash == nullptr) return strdup(".");
  if (pszSlash == pszPath) return strdup("/");
  return strndup(pszPath, static_cast<size_t>(pszSlash - pszPath));
}

void SyncDirectoryOf(const char* pszPath) {
  char* pszDir = DirectoryOf(pszPath);
  if (pszDir == nullptr) return;
  int fd = open(pszDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  free(pszDir);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

DirLock::Result DirLock::Acquire(const char* pszFile, unsigned int nWaitMs) {
  Release();
  int fd = OpenDirectoryOf(pszFile);
  if (fd < 0) return kUnavailable;
  // Counting the sleeps bounds the wait without a clock, which older C
  // libraries keep in librt.
  unsigned int nWaited = 0;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      m_fd = fd;
      return kHeld;
    }
    if (errno == EINTR) continue;
    bool bBusy = errno == EWOULDBLOCK;
    if (!bBusy || nWaited >= nWaitMs) {
      close(fd);
      return bBusy ? kBusy : kUnavailable;
    }
    unsigned int nStep = nWaitMs - nWaited < kRetryMs ? nWaitMs - nWaited : kRetryMs;
    SleepMs(nStep);
    nWaited += nStep;
  }
}

void DirLock::Release() {
  if (m_fd < 0) return;
  close(m_fd);  // closing the only descriptor releases the lock
  m_fd = -1;
}

}  // namespace plexa
