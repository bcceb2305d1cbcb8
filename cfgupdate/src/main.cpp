// cfgupdate: applies a pending configuration update once and ends.
//
// Loads the main configuration, merges the update file into it (only the
// keys the flag file marks "1", or all of them when there is no flag file),
// and deletes both update files. A merge that succeeds has written the
// result itself, after keeping the configuration from before the update as
// the "-bak" copy: the way back from a bad update. A merge whose result the
// file holds already (an update a run cut short applied) writes nothing
// and keeps that "-bak". Only when no update was merged is the
// configuration saved as it is, which writes nothing either where the file
// holds that text. The update is consumed whatever happened, so a bad
// update cannot be retried at every boot; failures show only in the log.
//
// The update files go once the result is on the medium (the saves sync
// it), update.cfg first and then its flag file, each removal synced before
// the next step: a power cut never brings update.cfg back after the run
// returned, nor leaves it pending without the flag file it came with,
// which the next run would take for no filter. A flag file left alone by
// a run cut short between the two goes with the next run.
//
// The whole run holds the lock that cfgtool takes for its changes
// (plexa/dir_lock.h), so neither drops the other's change. If another
// program keeps it for the whole wait, nothing is done and the update stays
// pending for the next run.
#include <stdio.h>
#include <string.h>

#include "CConfig.h"
#include "kel.h"
#include "plexa/dir_lock.h"
#include "plexa/stdout_check.h"
#include "plexa/version.h"

namespace {

const char kVersion[] = "1.0.0.3123 Build 20100812";
const char kModule[] = "[update]";
const int kLevel = 1;

const char kConfigFile[] = "/usr/local/etc/Orvik.cfg";
const char kUpdateFile[] = "/usr/local/etc/update.cfg";
const char kFlagFile[] = "/usr/local/etc/update.flag";

const unsigned int kLockWaitSeconds = 10;

enum ExitCode {
  kExitDone = 0,  // also when the update could not be applied: see the log
  kExitLocked = 4,
};

void Usage() {
  printf(
      "usage: cfgupdate [--help | --version]\n"
      "\n"
      "Applies a pending configuration update once: loads %s,\n"
      "merges %s into it (only the keys that\n"
      "%s marks exactly \"1\", or every key when there is no\n"
      "flag file) and deletes both update files, whether the update could be\n"
      "applied or not. The configuration from before the update is kept as\n"
      "Orvik.cfg-bak. Without an update file the configuration is saved back as it\n"
      "is. Progress and failures go to standard error through libKEL.\n"
      "Other arguments (a boot script's \"start\", a path) are ignored, with a line\n"
      "on standard error naming them: the update is applied all the same.\n"
      "\n"
      "The run holds the lock on /usr/local/etc that cfgtool takes for its changes,\n"
      "waiting for it up to %u s.\n"
      "\n"
      "Options (they read and write no file):\n"
      "  -h, --help     this text\n"
      "  --version      the release\n"
      "\n"
      "Exit status:\n"
      "  0  done, the update applied or not (the log says)\n"
      "  3  standard output could not be written\n"
      "  4  another cfgtool or cfgupdate kept /usr/local/etc locked for the whole\n"
      "     wait; nothing was done and the update stays pending\n",
      kConfigFile, kUpdateFile, kFlagFile, kLockWaitSeconds);
}

// Removes an update file and puts its removal on the medium.
void Consume(const char* pszPath) {
  if (remove(pszPath) == 0) plexa::SyncDirectoryOf(pszPath);
}

int ApplyPendingUpdate() {
  plexa_kel_log(kLevel, kModule, "[UPDATE] VERSION: %s\n", kVersion);

  CConfig* pConfig = CConfig::GetInstance();
  if (pConfig == NULL) {
    plexa_kel_log(kLevel, kModule, "NULL == cfg \n");
    return kExitDone;
  }

  plexa_kel_log(kLevel, kModule, "----updating thread is running\n");
  plexa::DirLock lock;
  if (lock.Acquire(kConfigFile, kLockWaitSeconds * 1000) == plexa::DirLock::kBusy) {
    plexa_kel_log(kLevel, kModule,
                  "another program kept /usr/local/etc locked for %u s; the update stays "
                  "pending\n",
                  kLockWaitSeconds);
    return kExitLocked;
  }
  // Results are not looked at but for the merge's: the library logs its own
  // failures, and each later step copes with what the earlier one left (an
  // unloaded instance makes UpdateCfg and SaveFile do nothing).
  pConfig->LoadFile(kConfigFile);

  plexa_kel_log(kLevel, kModule, "[Update]......reset_update_progress (update_end)........\n");
  // A merge that answered 0 has saved the result and kept the file from
  // before it as "-bak"; there is nothing left to save.
  if (pConfig->UpdateCfg(kUpdateFile, kFlagFile) != 0) pConfig->SaveFile();

  Consume(kUpdateFile);
  Consume(kFlagFile);
  return kExitDone;
}

// Everything but the final check of standard output: the exit status. The
// first argument may ask for the help or the version; any other arguments
// are named and passed over.
int Run(int argc, char** argv) {
  const char* pszFirst = argc > 1 ? argv[1] : "";
  if (strcmp(pszFirst, "--help") == 0 || strcmp(pszFirst, "-h") == 0) {
    Usage();
    return kExitDone;
  }
  if (strcmp(pszFirst, "--version") == 0) {
    printf("cfgupdate %s (%s)\n", PLEXA_VERSION, kVersion);
    return kExitDone;
  }
  // Boot scripts call it as "cfgupdate start", or with a path: a pending
  // update must not stay pending for that.
  if (argc > 1) {
    fputs("cfgupdate: ignoring arguments:", stderr);
    for (int i = 1; i < argc; ++i) fprintf(stderr, " %s", argv[i]);
    fputc('\n', stderr);
  }
  return ApplyPendingUpdate();
}

}  // namespace

int main(int argc, char** argv) { return plexa::CheckStdout("cfgupdate", Run(argc, argv)); }
