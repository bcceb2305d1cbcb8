// The merges, one target each (the build names the merge in CFS_FUZZ_MERGE:
// kUpdate or kRestore), with an arbitrary source file (the update or the
// defaults) and flag file on the device's paths, as cfgupdate and a
// restore run them: whatever the two files hold, the target loads with 0
// afterwards. A merge that answered 0 left the document as the file holds
// it, under its file name, and the previous file under "-bak"; any other
// answer changed neither the file nor the document.
//
// Input: one byte choosing the target file and how the flag file is passed
// (null, a file, a missing file), then the source file, the separator line
// and the flag file.
#include <string>

#include "CConfig.h"
#include "fuzz_support.h"

namespace {

struct Merge {
  const char* pszName;
  int (CConfig::*pfnMerge)(const char* pszSource, const char* pszFlags);
  std::string source;
  std::string flags;         // the flag file when one is named
  std::string unnamedFlags;  // the one the merge reads when none is; empty: none
};

const Merge kUpdate = {"UpdateCfg", &CConfig::UpdateCfg, "/usr/local/etc/update.cfg",
                       "/usr/local/etc/update.flag", ""};
const Merge kRestore = {"ResumeDefCfg", &CConfig::ResumeDefCfg, "/usr/local/etc/Orvik.def",
                        "/usr/local/etc/restore.flag", "/usr/local/etc/Orvik.flag"};
const Merge& kMerge = CFS_FUZZ_MERGE;

const std::string kTarget = "/usr/local/etc/Orvik.cfg";
const std::string kBackup = kTarget + "-bak";

enum FlagMode { kFlagsUnnamed, kFlagsNamed, kFlagsMissing };

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cfsfuzz::EnterSandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string target = cfsfuzz::kMergeTargets[data[0] % cfsfuzz::kMergeTargetCount];
  const FlagMode mode = static_cast<FlagMode>(data[0] / cfsfuzz::kMergeTargetCount % 3);
  const auto files = cfsfuzz::Split(cfsfuzz::Text(data + 1, size - 1));

  FUZZ_CHECK(cfsfuzz::WriteFile(kTarget, target), "cannot write %s", kTarget.c_str());
  FUZZ_CHECK(cfsfuzz::WriteFile(kMerge.source, files.first), "cannot write %s",
             kMerge.source.c_str());
  cfsfuzz::RemoveFile(kBackup);
  cfsfuzz::RemoveFile(kMerge.flags);
  if (!kMerge.unnamedFlags.empty()) cfsfuzz::RemoveFile(kMerge.unnamedFlags);
  const std::string& flags = mode == kFlagsNamed ? kMerge.flags : kMerge.unnamedFlags;
  if (mode != kFlagsMissing && !flags.empty()) {
    FUZZ_CHECK(cfsfuzz::WriteFile(flags, files.second), "cannot write %s", flags.c_str());
  }

  CConfig cfg;
  FUZZ_CHECK(cfg.LoadFile(kTarget.c_str()) == 0, "the target does not load");
  const std::vector<cfsfuzz::Section> before = cfsfuzz::Sections(cfg);
  int nResult = (cfg.*kMerge.pfnMerge)(kMerge.source.c_str(),
                                       mode == kFlagsUnnamed ? nullptr : kMerge.flags.c_str());

  CConfig disk;
  int nLoaded = disk.LoadFile(kTarget.c_str());
  std::string text;
  FUZZ_CHECK(cfsfuzz::ReadFile(kTarget, &text), "no target");
  FUZZ_CHECK(nLoaded == 0, "after %s answered %d the target loads with %d:\n%s", kMerge.pszName,
             nResult, nLoaded, text.c_str());
  if (nResult == 0) {
    FUZZ_CHECK(cfg.m_strFileName != nullptr && kTarget == cfg.m_strFileName,
               "the document lost its file name");
    FUZZ_CHECK(cfsfuzz::Sections(disk) == cfsfuzz::Sections(cfg),
               "the document is not what the file holds");
    std::string backup;
    FUZZ_CHECK(cfsfuzz::ReadFile(kBackup, &backup) && backup == target,
               "the backup is not the previous file");
  } else {
    FUZZ_CHECK(text == target, "%s answered %d and changed the file", kMerge.pszName, nResult);
    FUZZ_CHECK(cfsfuzz::Sections(cfg) == before, "%s answered %d and changed the document",
               kMerge.pszName, nResult);
  }
  return 0;
}
