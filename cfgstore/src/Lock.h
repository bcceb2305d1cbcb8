// Scoped holds on the store's mutexes.
#ifndef CFS_LOCK_H
#define CFS_LOCK_H

#include <pthread.h>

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

}  // namespace cfs

#endif  // CFS_LOCK_H
