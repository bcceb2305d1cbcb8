// Runs a program inside the test sandbox: a private mount namespace on a
// throwaway root where /usr (and so /usr/local/etc) is a private writable
// copy. The demonstration uses it to run cfgupdate, whose paths are fixed,
// without touching the machine's files.
//   demo_sandbox_run PROGRAM [ARGS...]
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "plexa/sandbox.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: demo_sandbox_run PROGRAM [ARGS...]\n");
    return 2;
  }
  // Enter() trusts this marker as "already inside"; an inherited one must not
  // let the program run on the machine's own root.
  unsetenv("PLEXA_SANDBOX");
  std::string why;
  if (!plexa::sandbox::Enter(&why)) {
    fprintf(stderr, "demo: cannot enter the sandbox: %s\n", why.c_str());
    fprintf(stderr, "demo: run it as root (it needs mount namespaces)\n");
    return 1;
  }
  execv(argv[1], argv + 1);
  fprintf(stderr, "demo: cannot run %s: %s\n", argv[1], strerror(errno));
  return 1;
}
