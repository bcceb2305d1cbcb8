// What the tests of cfgtool share: the program as built, run in the sandbox,
// and the hand-written file they start from.
//
// Expected files are written by hand in the store's writer form (see
// cfs_texts.h).
#ifndef CFGTOOL_TEST_H
#define CFGTOOL_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfs_texts.h"
#include "plexa/sandbox.h"

namespace cfgtool_test {

namespace sb = plexa::sandbox;
using cfstest::Framed;
using cfstest::Written;

inline constexpr char kDir[] = "/tmp/cfg";
inline constexpr char kFile[] = "/tmp/cfg/cam.cfg";
inline constexpr char kBak[] = "/tmp/cfg/cam.cfg-bak";
inline constexpr char kMissing[] = "/tmp/cfg/none.cfg";
inline constexpr char kOther[] = "/tmp/cfg/other.cfg";
inline constexpr char kUpdate[] = "/tmp/cfg/update.cfg";
inline constexpr char kFlag[] = "/tmp/cfg/update.flag";
inline constexpr char kDefaults[] = "/tmp/cfg/defaults.cfg";
inline constexpr char kDeviceRestoreFlags[] = "/usr/local/etc/Orvik.flag";
inline constexpr char kAside[] = "/tmp/cfg/cam.cfg-recover";
inline constexpr char kAsideCopy[] = "/tmp/cfg/cam.cfg-recover.tmp";

// Hand-written: a comment, blank lines, blanks around "=", a duplicate key;
// kCamSaved is it as the store reads it, in the writer's form.
extern const char kCam[];
extern const std::string kCamSaved;

// kCamSaved with the first line "from" replaced by the lines "to".
std::string CamSavedWith(const std::string& from, const std::string& to);

// cfgtool as built, with stdin_text on its standard input.
sb::RunResult Cfgtool(const std::vector<std::string>& args, const std::string& stdin_text = "");

// Runs cfgtool and expects its exit status and output.
void ExpectRun(const std::vector<std::string>& args, int status, const std::string& out,
               const std::string& err, const std::string& stdin_text = "");

// The last line of a text, without its line feed.
std::string LastLine(const std::string& text);

class CfgtoolTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sb::WriteFile(kFile, kCam)); }

  static void ExpectUntouched() {
    EXPECT_EQ(sb::ReadFileOr(kFile), kCam);
    EXPECT_FALSE(sb::Exists(kBak));
  }
};

}  // namespace cfgtool_test

#endif  // CFGTOOL_TEST_H
