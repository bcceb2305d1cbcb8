// ResumeDefCfg with an arbitrary defaults file and flag file on the
// device's paths: whatever the two files hold, the target loads with 0
// afterwards. A restore that answered 0 left the document reloaded from
// what it wrote and the previous file under "-bak"; any other answer
// changed neither the file nor the document.
//
// Input: one byte choosing the target file and how the flag file is passed
// (null for "/usr/local/etc/Orvik.flag", a file, a missing file), then the
// defaults file, the separator line and the flag file.
#include <string>

#include "CConfig.h"
#include "fuzz_support.h"

namespace {

const std::string kTarget = "/usr/local/etc/Orvik.cfg";
const std::string kBackup = kTarget + "-bak";
const std::string kDefaults = "/usr/local/etc/Orvik.def";
const std::string kDefaultFlag = "/usr/local/etc/Orvik.flag";
const std::string kFlag = "/usr/local/etc/restore.flag";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cfsfuzz::EnterSandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string target = cfsfuzz::kMergeTargets[data[0] % cfsfuzz::kMergeTargetCount];
  const int nFlagMode = data[0] / cfsfuzz::kMergeTargetCount % 3;  // 0 null, 1 a file, 2 missing
  const auto files = cfsfuzz::Split(cfsfuzz::Text(data + 1, size - 1));

  FUZZ_CHECK(cfsfuzz::WriteFile(kTarget, target), "cannot write %s", kTarget.c_str());
  FUZZ_CHECK(cfsfuzz::WriteFile(kDefaults, files.first), "cannot write %s", kDefaults.c_str());
  cfsfuzz::RemoveFile(kBackup);
  cfsfuzz::RemoveFile(kFlag);
  cfsfuzz::RemoveFile(kDefaultFlag);
  if (nFlagMode != 2) {
    const std::string& path = nFlagMode == 0 ? kDefaultFlag : kFlag;
    FUZZ_CHECK(cfsfuzz::WriteFile(path, files.second), "cannot write %s", path.c_str());
  }

  CConfig cfg;
  FUZZ_CHECK(cfg.LoadFile(kTarget.c_str()) == 0, "the target does not load");
  const std::vector<cfsfuzz::Section> before = cfsfuzz::Sections(cfg);
  int nResult = cfg.ResumeDefCfg(kDefaults.c_str(), nFlagMode == 0 ? nullptr : kFlag.c_str());

  CConfig disk;
  int nLoaded = disk.LoadFile(kTarget.c_str());
  std::string text;
  FUZZ_CHECK(cfsfuzz::ReadFile(kTarget, &text), "no target");
  FUZZ_CHECK(nLoaded == 0, "after ResumeDefCfg answered %d the target loads with %d:\n%s",
             nResult, nLoaded, text.c_str());
  if (nResult == 0) {
    FUZZ_CHECK(cfg.m_strFileName != nullptr && kTarget == cfg.m_strFileName,
               "the document was not reloaded");
    FUZZ_CHECK(cfsfuzz::Sections(disk) == cfsfuzz::Sections(cfg),
               "the document is not what the file holds");
    std::string backup;
    FUZZ_CHECK(cfsfuzz::ReadFile(kBackup, &backup) && backup == target,
               "the backup is not the previous file");
  } else {
    FUZZ_CHECK(text == target, "ResumeDefCfg answered %d and changed the file", nResult);
    FUZZ_CHECK(cfsfuzz::Sections(cfg) == before,
               "ResumeDefCfg answered %d and changed the document", nResult);
  }
  return 0;
}
