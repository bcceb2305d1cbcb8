// UpdateCfg with an arbitrary update file and flag file on the device's
// paths, as cfgupdate runs it: whatever the two files hold, the target
// loads with 0 afterwards. A merge that answered 0 wrote what the document
// holds and kept the previous file under "-bak"; any other answer changed
// neither the file nor the document.
//
// Input: one byte choosing the target file and how the flag file is passed
// (none, a file, a missing file), then the update file, the separator line
// and the flag file.
#include <string>

#include "CConfig.h"
#include "fuzz_support.h"

namespace {

const std::string kTarget = "/usr/local/etc/Orvik.cfg";
const std::string kBackup = kTarget + "-bak";
const std::string kUpdate = "/usr/local/etc/update.cfg";
const std::string kFlag = "/usr/local/etc/update.flag";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cfsfuzz::EnterSandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string target = cfsfuzz::kMergeTargets[data[0] % cfsfuzz::kMergeTargetCount];
  const int nFlagMode = data[0] / cfsfuzz::kMergeTargetCount % 3;  // 0 none, 1 a file, 2 missing
  const auto files = cfsfuzz::Split(cfsfuzz::Text(data + 1, size - 1));

  FUZZ_CHECK(cfsfuzz::WriteFile(kTarget, target), "cannot write %s", kTarget.c_str());
  FUZZ_CHECK(cfsfuzz::WriteFile(kUpdate, files.first), "cannot write %s", kUpdate.c_str());
  cfsfuzz::RemoveFile(kBackup);
  cfsfuzz::RemoveFile(kFlag);
  if (nFlagMode == 1) {
    FUZZ_CHECK(cfsfuzz::WriteFile(kFlag, files.second), "cannot write %s", kFlag.c_str());
  }

  CConfig cfg;
  FUZZ_CHECK(cfg.LoadFile(kTarget.c_str()) == 0, "the target does not load");
  const std::vector<cfsfuzz::Section> before = cfsfuzz::Sections(cfg);
  int nResult = cfg.UpdateCfg(kUpdate.c_str(), nFlagMode == 0 ? nullptr : kFlag.c_str());

  CConfig disk;
  int nLoaded = disk.LoadFile(kTarget.c_str());
  FUZZ_CHECK(nLoaded == 0, "after UpdateCfg answered %d the target loads with %d:\n  %s",
             nResult, nLoaded, cfsfuzz::Outline(cfsfuzz::Sections(cfg)).c_str());
  std::string text;
  FUZZ_CHECK(cfsfuzz::ReadFile(kTarget, &text), "no target");
  if (nResult == 0) {
    FUZZ_CHECK(cfsfuzz::Sections(disk) == cfsfuzz::Sections(cfg),
               "the file is not what the document holds");
    FUZZ_CHECK(cfg.m_strFileName != nullptr && kTarget == cfg.m_strFileName,
               "the document lost its file name");
    std::string backup;
    FUZZ_CHECK(cfsfuzz::ReadFile(kBackup, &backup) && backup == target,
               "the backup is not the previous file");
  } else {
    FUZZ_CHECK(text == target, "UpdateCfg answered %d and changed the file", nResult);
    FUZZ_CHECK(cfsfuzz::Sections(cfg) == before, "UpdateCfg answered %d and changed the document",
               nResult);
  }
  return 0;
}
