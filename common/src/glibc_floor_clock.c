/* clock_gettime through its GLIBC_2.4 entry point; see plexa/glibc_floor.h. */
#include <time.h>

#include "plexa/glibc_floor.h"

int old_clock_gettime(clockid_t nClock, struct timespec* pTime);
PLEXA_GLIBC_PIN(old_clock_gettime, clock_gettime);

int __wrap_clock_gettime(clockid_t nClock, struct timespec* pTime) {
  return old_clock_gettime(nClock, pTime);
}
