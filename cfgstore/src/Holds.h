// Scoped holds: a mutex, a stream, a heap block, released when the scope
// that took them ends.
#ifndef CFS_HOLDS_H
#define CFS_HOLDS_H

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

namespace cfs {

class MutexHold {
 public:
  explicit MutexHold(pthread_mutex_t& mtx) : m_mtx(mtx) { pthread_mutex_lock(&m_mtx); }
  ~MutexHold() { pthread_mutex_unlock(&m_mtx); }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  pthread_mutex_t& m_mtx;
};

class StreamHold {
 public:
  explicit StreamHold(FILE* fp) : m_fp(fp) {}
  ~StreamHold() {
    if (m_fp != NULL) fclose(m_fp);
  }
  StreamHold(const StreamHold&) = delete;
  StreamHold& operator=(const StreamHold&) = delete;

 private:
  FILE* m_fp;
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
