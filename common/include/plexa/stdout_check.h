// The last step of a program that prints its results: make sure standard
// output was written. A full disk, a closed pipe or /dev/full must not look
// like success to a script.
#ifndef PLEXA_STDOUT_CHECK_H
#define PLEXA_STDOUT_CHECK_H

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace plexa {

// Exit status of a program whose standard output could not be written.
constexpr int kStdoutFailed = 3;

// Flushes standard output; answers nStatus when everything printed was
// written, else says so on standard error ("PROGRAM: cannot write standard
// output: REASON") and answers kStdoutFailed.
inline int CheckStdout(const char* pszProgram, int nStatus) {
  errno = 0;
  bool bFlushed = fflush(stdout) == 0;
  int nErrno = errno;
  if (bFlushed && ferror(stdout) == 0) return nStatus;
  if (!bFlushed && nErrno != 0) {
    fprintf(stderr, "%s: cannot write standard output: %s\n", pszProgram, strerror(nErrno));
  } else {
    fprintf(stderr, "%s: cannot write standard output\n", pszProgram);
  }
  return kStdoutFailed;
}

}  // namespace plexa

#endif  // PLEXA_STDOUT_CHECK_H
