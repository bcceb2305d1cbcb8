// Saves a configuration file over and over, as fast as it can, until it is
// killed or has saved COUNT times: the subject of the power-cut test and of
// savers running at once. Writes one "." to standard output after every
// completed save.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "CConfig.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: cfgstore_saver FILE [COUNT]\n");
    return 2;
  }
  long nCount = argc == 3 ? strtol(argv[2], NULL, 10) : -1;
  CConfig cfg;
  if (cfg.LoadFile(argv[1]) != 0) return 3;
  int n = cfg.GetValue("counter", "n", 0);
  for (long nSaved = 0; nCount < 0 || nSaved < nCount; ++nSaved) {
    cfg.SetValue("counter", "n", ++n);
    if (cfg.SaveFile() != 0) return 4;
    if (write(1, ".", 1) != 1) return 5;
  }
  return 0;
}
