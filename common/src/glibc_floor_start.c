/* A program's start through the __libc_start_main of the floor; see
 * plexa/glibc_floor.h. */
#include <stddef.h>

#include "plexa/glibc_floor.h"

typedef int (*MainFn)(int, char**, char**);
typedef void (*InitFn)(int, char**, char**);
typedef void (*FiniFn)(void);

int old_libc_start_main(MainFn pfnMain, int argc, char** argv, InitFn pfnInit, FiniFn pfnFini,
                        FiniFn pfnRtldFini, void* pStackEnd);
PLEXA_GLIBC_PIN(old_libc_start_main, __libc_start_main);

/* The program's own constructors: bounds set by the linker, _init from the
 * toolchain's crti.o. (Those of its libraries are run by the loader, and
 * the destructors by the loader's exit handler, in old and new glibc.) */
extern InitFn __init_array_start[] __attribute__((visibility("hidden")));
extern InitFn __init_array_end[] __attribute__((visibility("hidden")));
void _init(void);

static void RunInitializers(int argc, char** argv, char** envp) {
  _init();
  size_t nCount = (size_t)(__init_array_end - __init_array_start);
  for (size_t i = 0; i < nCount; ++i) __init_array_start[i](argc, argv, envp);
}

/* Called by _start of the toolchain's start file, which passes no init
 * function: the new entry point finds the constructors on its own. */
int __wrap___libc_start_main(MainFn pfnMain, int argc, char** argv, InitFn pfnInit, FiniFn pfnFini,
                             FiniFn pfnRtldFini, void* pStackEnd) {
  return old_libc_start_main(pfnMain, argc, argv, pfnInit != NULL ? pfnInit : RunInitializers,
                             pfnFini, pfnRtldFini, pStackEnd);
}
