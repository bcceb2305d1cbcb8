// cfgupdate as built, under the crash-state checker (cfgstore/tests/crash):
// every state a power cut may leave during a run, and the next run (the
// next boot) on it.
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <optional>
#include <string>

#include "cfs_test_util.h"
#include "checker.h"
#include "fixture.h"
#include "plexa/sandbox.h"

namespace {

namespace sb = plexa::sandbox;
using crash::ContentAt;

const std::string kDir = cfstest::kDeviceDir;
const std::string kCfg = cfstest::kDeviceFile;
const std::string kBak = cfstest::kDeviceBackup;
const std::string kUpdate = kDir + "/update.cfg";
const std::string kFlag = kDir + "/update.flag";

const std::string kUpdateText = cfstest::Framed("[network]\nip=10.0.0.9\n[wifi]\nssid=cam\n");
const std::string kFlagText = cfstest::Framed("[network]\nip=1\n");

// The update is consumed once, with its own filter: while update.cfg is
// pending, its flag file is as it came; once it is gone, the file holds
// the update.
void ConsumedOnce(const crash::Context& ctx, const crash::FsState& state,
                  crash::Failures* failures) {
  if (!ContentAt(ctx.rec.initial, kUpdate)) return;
  std::optional<std::string> flagBefore = ContentAt(ctx.rec.initial, kFlag);
  if (ContentAt(state, kUpdate)) {
    if (flagBefore && ContentAt(state, kFlag) != flagBefore) {
      failures->push_back(
          "update.cfg is pending without its flag file: the next run would "
          "apply it with another filter");
    }
  } else if (ContentAt(state, kCfg) != ctx.fileAfter) {
    failures->push_back("update.cfg is gone, but the file does not hold the update");
  }
}

// The next boot runs cfgupdate again: the file holds what one run makes of
// it, no update file is left, and the "-bak" holds the file from before
// the update: a run that finds the update applied already (one cut short
// before it removed update.cfg), or none pending, changes nothing, so the
// way back from the update is kept.
void NextBoot(const crash::Context& ctx, crash::Failures* failures) {
  int status = crash::RunProgram(CFGUPDATE_PATH, {});
  if (status != 0) failures->push_back("the next run ended with " + std::to_string(status));
  if (sb::ReadFileOr(kCfg) != *ctx.fileAfter)
    failures->push_back("after the next run the file is not what one run makes");
  if (sb::Exists(kUpdate) || sb::Exists(kFlag))
    failures->push_back("the next run left an update file");
  if (sb::ReadFileOr(kBak) != *ctx.fileBefore)
    failures->push_back("after the next run the -bak is not the file from before the update");
}

struct Case {
  const char* name;
  const char* description;
  bool update;
  bool flag;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"UpdateAndFlag", "cfgupdate, an update and its flag file", true, true},
    {"UpdateWithoutFlag", "cfgupdate, an update without a flag file", true, false},
    {"NothingPending", "cfgupdate, no update pending", false, false},
};

crash::SavePath PathOf(const Case& c) {
  crash::SavePath path;
  path.name = c.description;
  path.file = kCfg;
  path.dirs = {kDir};
  path.prepare = [c] {
    crash::PrepareDevice(true);
    if (c.update) {
      ASSERT_TRUE(sb::WriteFile(kUpdate, kUpdateText));
    }
    if (c.flag) {
      ASSERT_TRUE(sb::WriteFile(kFlag, kFlagText));
    }
  };
  path.program = CFGUPDATE_PATH;
  path.invariant = ConsumedOnce;
  path.next = NextBoot;
  return path;
}

class CfgupdateCrash : public testing::TestWithParam<Case> {};

// As on the boards' flash, which keeps name changes in order; and as on
// FAT or ext2, which may not: there a power cut that loses the file leaves
// a good "-bak".
TEST_P(CfgupdateCrash, EveryStatePassesUnderOrderedMetadata) {
  for (bool namesInAnyOrder : {false, true}) {
    crash::SavePath path = PathOf(GetParam());
    if (namesInAnyOrder) path.name += ", names in any order (FAT, ext2)";
    path.namesInAnyOrder = namesInAnyOrder;
    crash::PathReport report = crash::CheckSavePath(path);
    ASSERT_EQ(report.problem, "");
    printf("%s\n%s", report.Line().c_str(), crash::Lines(report.unordered.failures).c_str());
    EXPECT_EQ(report.ordered.failing, 0u) << crash::Lines(report.ordered.failures);
    if (namesInAnyOrder) {
      EXPECT_EQ(report.unordered.fileLost, report.unordered.goodBackup)
          << crash::Lines(report.unordered.failures);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Program, CfgupdateCrash, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
