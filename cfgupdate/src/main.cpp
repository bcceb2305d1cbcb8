// cfgupdate: applies a pending configuration update once and ends.
//
// Loads the main configuration, merges the update file into it (only the
// keys the flag file marks "1", or all of them when there is no flag file),
// saves the result and deletes both update files. The update is consumed
// whatever happened, so a bad update cannot be retried at every boot; the
// exit status is always 0 and failures show only in the log.
#include <stdio.h>

#include "CConfig.h"
#include "kel.h"

namespace {

const char kVersion[] = "1.0.0.3123 Build 20100812";
const char kModule[] = "[update]";
const int kLevel = 1;

const char kConfigFile[] = "/usr/local/etc/Orvik.cfg";
const char kUpdateFile[] = "/usr/local/etc/update.cfg";
const char kFlagFile[] = "/usr/local/etc/update.flag";

}  // namespace

int main() {
  plexa_kel_log(kLevel, kModule, "[UPDATE] VERSION: %s\n", kVersion);

  CConfig* pConfig = CConfig::GetInstance();
  if (pConfig == NULL) {
    plexa_kel_log(kLevel, kModule, "NULL == cfg \n");
    return 0;
  }

  plexa_kel_log(kLevel, kModule, "----updating thread is running\n");
  // Results are not looked at: the library logs its own failures, and each
  // later step copes with what the earlier one left (an unloaded instance
  // makes UpdateCfg and SaveFile do nothing).
  pConfig->LoadFile(kConfigFile);

  plexa_kel_log(kLevel, kModule, "[Update]......reset_update_progress (update_end)........\n");
  pConfig->UpdateCfg(kUpdateFile, kFlagFile);
  pConfig->SaveFile();

  remove(kUpdateFile);
  remove(kFlagFile);
  return 0;
}
