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

// Hand-written: a comment, blank lines, blanks around "=", a duplicate key.
inline constexpr char kCam[] =
    "# lab camera\n"
    "[system]\n"
    "dvr=plexa9000\n"
    "model=VUK-R210\n"
    "\n"
    "[network]\n"
    "ip=192.168.1.88\n"
    "port = 554 \n"
    "title=\n"
    "http_port=80\n"
    "http_port=81\n"
    "\n"
    "[end]\n"
    "dvr=plexa9000\n";

// kCam as the store reads it, in the writer's form.
inline const std::string kCamSaved = Written(
    "model=VUK-R210\n"
    "\n[network]\n"
    "ip=192.168.1.88\n"
    "port= 554 \n"
    "title=\n"
    "http_port=80\n"
    "http_port=81\n");

// kCamSaved with the first line "from" replaced by the lines "to".
std::string CamSavedWith(const std::string& from, const std::string& to);

// cfgtool as built, with stdin_text on its standard input.
sb::RunResult Cfgtool(const std::vector<std::string>& args, const std::string& stdin_text = "");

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
