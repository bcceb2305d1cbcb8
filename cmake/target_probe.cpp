// What the compiler builds for, compiled once at configure time and read
// back from the object as text (plexa_probe_target in Plexa.cmake).
#include <stdio.h>

// Mangled with the C library's own tag of FILE, as every caller of an
// interface taking a FILE* mangles it on that board.
__attribute__((used)) void plexa_probe_file_tag(FILE*) {}

// The machine of a glibc target, for its floor (abi/checks.cmake). uClibc
// also defines __GLIBC__.
#if defined(__GLIBC__) && !defined(__UCLIBC__) && defined(__aarch64__)
#define PLEXA_PROBE_MACHINE "aarch64"
#elif defined(__GLIBC__) && !defined(__UCLIBC__) && defined(__arm__) && defined(__ARM_EABI__)
#define PLEXA_PROBE_MACHINE "arm"
#else
#define PLEXA_PROBE_MACHINE ""
#endif
extern const char plexa_probe_machine[];
__attribute__((used)) const char plexa_probe_machine[] = "PLEXA_GLIBC_MACHINE=" PLEXA_PROBE_MACHINE;
