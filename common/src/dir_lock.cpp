// The directory lock of the programs that change configuration files.
#include "plexa/dir_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "plexa/follow_links.h"

namespace plexa {
namespace {

// How long to sleep between two tries.
constexpr unsigned int kRetryMs = 10;

// Opens the directory that holds pszFile after following its links (also
// one to a file not there yet), where a save puts the file's new content;
// -1 when there is none.
int OpenDirectoryOf(const char* pszFile) {
  char* pszReal = FollowLinks(pszFile, nullptr);
  if (pszReal == nullptr) return -1;
  char* pszDir = DirectoryOf(pszReal);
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

// Milliseconds on a clock that only goes forward, from an arbitrary start:
// a wait is measured on it, so sleeps that last longer than asked (a busy
// board) do not stretch it, nor does a change of the date shorten it.
unsigned long long NowMs() {
  struct timespec tNow = {0, 0};
  clock_gettime(CLOCK_MONOTONIC, &tNow);
  return static_cast<unsigned long long>(tNow.tv_sec) * 1000u +
         static_cast<unsigned long long>(tNow.tv_nsec) / 1000000u;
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
  const unsigned long long nDeadline = NowMs() + nWaitMs;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      m_fd = fd;
      return kHeld;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      close(fd);
      return kUnavailable;
    }
    unsigned long long nNow = NowMs();
    if (nNow >= nDeadline) {
      close(fd);
      return kBusy;
    }
    SleepMs(nDeadline - nNow < kRetryMs ? static_cast<unsigned int>(nDeadline - nNow) : kRetryMs);
  }
}

void DirLock::Release() {
  if (m_fd < 0) return;
  close(m_fd);  // closing the only descriptor releases the lock
  m_fd = -1;
}

}  // namespace plexa
