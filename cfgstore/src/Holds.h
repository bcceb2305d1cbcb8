// Scoped holds: a mutex, a file descriptor, a heap block, released when the
// scope that took them ends.
#ifndef CFS_HOLDS_H
#define CFS_HOLDS_H

#include <stdlib.h>

#include "Sys.h"
#include "plexa/mutex_hold.h"

namespace cfs {

using plexa::MutexHold;

class FdHold {
 public:
  explicit FdHold(int fd) : m_fd(fd) {}
  ~FdHold() {
    if (m_fd >= 0) SysClose(m_fd);
  }
  FdHold(const FdHold&) = delete;
  FdHold& operator=(const FdHold&) = delete;

 private:
  int m_fd;
};

class HeapHold {
 public:
  explicit HeapHold(void* p) : m_p(p) {}
  ~HeapHold() { free(m_p); }
  HeapHold(const HeapHold&) = delete;
  HeapHold& operator=(const HeapHold&) = delete;

 private:
  void* m_p;
};

}  // namespace cfs

#endif  // CFS_HOLDS_H
