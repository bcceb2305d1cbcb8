// Saves a configuration file over and over, as fast as it can, until it is
// killed: the subject of the power-cut test. Writes one "." to standard
// output after every completed save.
#include <stdio.h>
#include <unistd.h>

#include "CConfig.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: cfgstore_saver FILE\n");
    return 2;
  }
  CConfig cfg;
  if (cfg.LoadFile(argv[1]) != 0) return 3;
  int n = cfg.GetValue("counter", "n", 0);
  for (;;) {
    cfg.SetValue("counter", "n", ++n);
    if (cfg.SaveFile() != 0) return 4;
    if (write(1, ".", 1) != 1) return 5;
  }
}
