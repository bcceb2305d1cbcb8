// cfgtool's changes as built, under the crash-state checker
// (cfgstore/tests/crash): every state a power cut may leave during set,
// del, batch and recover, and the next run on it.
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cfs_test_util.h"
#include "checker.h"
#include "fixture.h"
#include "plexa/sandbox.h"

namespace {

namespace sb = plexa::sandbox;
using crash::ContentAt;

const std::string kCfg = cfstest::kDeviceFile;
const std::string kBak = cfstest::kDeviceBackup;

// recover swaps the file and its -bak: at every moment each content is
// under some name.
void NothingLost(const crash::Context& ctx, const crash::FsState& state,
                 crash::Failures* failures) {
  for (const auto& content : {ctx.fileBefore, ctx.backupBefore}) {
    bool kept = false;
    for (const auto& entry : state.names) kept = kept || ContentAt(state, entry.first) == content;
    if (!kept) failures->push_back("a content from before the recover is under no name");
  }
}

// A recover cut short is finished (or undone and run again) by the next
// recover, which leaves the two contents swapped.
void RecoverAgain(const crash::Context& ctx, crash::Failures* failures) {
  bool cutShort = false;
  for (const std::string& name : ctx.transient) cutShort = cutShort || sb::Exists(name);
  if (!cutShort) return;
  int status = crash::RunProgram(CFGTOOL_PATH, {"recover", kCfg});
  if (status != 0) failures->push_back("the next recover ended with " + std::to_string(status));
  if (sb::ReadFileOr(kCfg) != *ctx.backupBefore || sb::ReadFileOr(kBak) != *ctx.fileBefore) {
    failures->push_back("after the next recover the file and its -bak are not swapped");
  }
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string input;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"Set", {"set", kCfg, "network", "ip", "10.0.0.2"}, ""},
    {"Del", {"del", kCfg, "video"}, ""},
    {"Batch", {"batch", kCfg}, "set network ip 10.0.0.3\ndel video\nset wifi ssid cam\n"},
    {"Recover", {"recover", kCfg}, ""},
};

class CfgtoolCrash : public testing::TestWithParam<Case> {};

// As on the boards' flash, which keeps name changes in order; and as on
// FAT or ext2, which may not: there a power cut that loses the file leaves
// a good "-bak" (recover keeps both contents under some name instead).
TEST_P(CfgtoolCrash, EveryStatePassesUnderOrderedMetadata) {
  const Case& c = GetParam();
  for (bool namesInAnyOrder : {false, true}) {
    crash::SavePath path;
    path.name = "cfgtool " + c.args[0];
    if (namesInAnyOrder) path.name += ", names in any order (FAT, ext2)";
    path.namesInAnyOrder = namesInAnyOrder;
    path.file = kCfg;
    path.dirs = {cfstest::kDeviceDir};
    path.prepare = [] { crash::PrepareDevice(true); };
    path.program = CFGTOOL_PATH;
    path.args = c.args;
    path.input = c.input;
    if (c.args[0] == "recover") {
      // The old file goes to FILE-recover, not to the -bak, while the -bak's
      // content is put in place; it is the -bak at the end.
      path.keepsBackup = false;
      path.invariant = NothingLost;
      path.next = RecoverAgain;
    }
    crash::PathReport report = crash::CheckSavePath(path);
    ASSERT_EQ(report.problem, "");
    printf("%s\n%s", report.Line().c_str(), crash::Lines(report.unordered.failures).c_str());
    EXPECT_EQ(report.ordered.failing, 0u) << crash::Lines(report.ordered.failures);
    if (namesInAnyOrder && path.keepsBackup) {
      EXPECT_EQ(report.unordered.fileLost, report.unordered.goodBackup)
          << crash::Lines(report.unordered.failures);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Program, CfgtoolCrash, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
