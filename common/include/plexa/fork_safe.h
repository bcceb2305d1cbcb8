// A library's mutexes made safe across fork().
//
// A process that forks while another of its threads holds one of them
// gives the child a lock that no thread of the child will ever release: the
// child's first call into the library waits for ever. So the library
// registers fork handlers, from a constructor (no caller has to ask): before
// the fork, the forking thread takes every mutex, in the library's lock
// order, so the fork happens while no other thread is inside the library;
// after it, the parent releases them and the child starts from fresh,
// unlocked ones (its thread cannot release them: a recursive mutex knows
// its owner by a thread id the child does not have).
//
// The child's handler only stores fresh mutexes (no call into the C
// library), as a handler that runs after fork in a threaded program must.
// Header only; C library only.
#ifndef PLEXA_FORK_SAFE_H
#define PLEXA_FORK_SAFE_H

#include <pthread.h>
#include <stddef.h>

namespace plexa {

// One mutex of a library, and how to make it fresh and unlocked again.
struct ForkSafeMutex {
  pthread_mutex_t* pMutex;
  void (*pfnFresh)(pthread_mutex_t* pMutex);
};

// pfnFresh of a mutex with default attributes.
inline void FreshDefaultMutex(pthread_mutex_t* pMutex) {
  const pthread_mutex_t kFresh = PTHREAD_MUTEX_INITIALIZER;
  *pMutex = kFresh;
}

// The handlers of the nCount mutexes at pMutexes (a table of the library's,
// in its lock order).
template <const ForkSafeMutex* pMutexes, size_t nCount>
class ForkSafety {
 public:
  // Registers the handlers; called from a constructor of the library. 0, or
  // ENOMEM.
  static int Register() { return pthread_atfork(Prepare, Parent, Child); }

 private:
  static void Prepare() {
    for (size_t i = 0; i < nCount; ++i) pthread_mutex_lock(pMutexes[i].pMutex);
  }
  static void Parent() {
    for (size_t i = nCount; i > 0; --i) pthread_mutex_unlock(pMutexes[i - 1].pMutex);
  }
  static void Child() {
    for (size_t i = 0; i < nCount; ++i) pMutexes[i].pfnFresh(pMutexes[i].pMutex);
  }
};

}  // namespace plexa

#endif  // PLEXA_FORK_SAFE_H
