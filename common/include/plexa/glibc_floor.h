/*
 * Binding to the oldest glibc the boards carry.
 *
 * The 32-bit ARM boards may run a glibc as old as 2.4, the ARM EABI
 * baseline. The cross toolchain brings a newer one, and since 2.4 a few of
 * its functions have moved to newer symbol versions. A library or program
 * that names one of those versions does not load on the board: the loader
 * refuses the whole file. So the ARM glibc build (PLEXA_GLIBC_FLOOR, set by
 * cmake/arm-linux-gnueabi.cmake) sends the calls that would bind to a newer
 * version to small replacements that call the GLIBC_2.4 entry points, which
 * every later glibc still exports:
 *
 *   stat64, fstat64, lstat64  exported as functions since 2.33; before,
 *                             <sys/stat.h> called __xstat64, __fxstat64,
 *                             __lxstat64 with the structure version 3.
 *   clock_gettime             in libc since 2.17 (GLIBC_2.17); before, in
 *                             librt as GLIBC_2.4, which newer glibc keeps
 *                             in libc as well. So a file that calls it
 *                             also names librt.so.1 (an empty library
 *                             since 2.34): on the old boards the call is
 *                             found there. Only the programs that take
 *                             the directory lock (plexa/dir_lock.h) call
 *                             it; no library does.
 *   __libc_start_main         the toolchain's start files call the 2.34
 *                             entry point, which runs the program's
 *                             constructors itself and so is passed no init
 *                             function; the 2.4 one runs only the init
 *                             function it is given, so the replacement
 *                             passes one that runs them (as the start files
 *                             of the old glibc did).
 *
 * The link of every library and program takes --wrap=<name> for each name
 * above (cmake/Plexa.cmake): their calls reach __wrap_<name> (src/
 * glibc_floor_*.c, hidden, linked in from plexa_glibc_floor) instead, and
 * the sources stay as they are. The names are pinned with .symver: a
 * reference to the local name becomes a reference to name@GLIBC_2.4.
 * A call that reaches a newer version again is named by the install-tree
 * check (abi/check-tree.cmake); add it here and in PLEXA_GLIBC_FLOOR_WRAPS.
 */
#ifndef PLEXA_GLIBC_FLOOR_H
#define PLEXA_GLIBC_FLOOR_H

#include <features.h>

#if !defined(__GLIBC__) || !defined(__arm__) || !defined(__ARM_EABI__)
#error "the GLIBC_2.4 floor is the 32-bit ARM EABI glibc's"
#endif

/* References to `local` in this file go to `name` at version GLIBC_2.4. */
#define PLEXA_GLIBC_PIN(local, name) __asm__(".symver " #local "," #name "@GLIBC_2.4")

#endif /* PLEXA_GLIBC_FLOOR_H */
