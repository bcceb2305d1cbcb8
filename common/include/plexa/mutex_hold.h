// A mutex held for the rest of a scope, for the libraries' locks. The
// libraries are built without exceptions, so the hold needs no C++
// run-time support.
#ifndef PLEXA_MUTEX_HOLD_H
#define PLEXA_MUTEX_HOLD_H

#include <pthread.h>

namespace plexa {

class MutexHold {
 public:
  explicit MutexHold(pthread_mutex_t& mtx) : m_mtx(mtx) { pthread_mutex_lock(&m_mtx); }
  ~MutexHold() { pthread_mutex_unlock(&m_mtx); }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  pthread_mutex_t& m_mtx;
};

}  // namespace plexa

#endif  // PLEXA_MUTEX_HOLD_H
