// ddtinfo as built, run in the sandbox.
#include <sstream>

#include "ddt_test_util.h"
#include "plexa/sandbox.h"

namespace {

using namespace ddt_test;
namespace sb = plexa::sandbox;

sb::RunResult Ddtinfo(const std::vector<std::string>& args) {
  return sb::RunProgram(DDTINFO_PATH, args);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(DeviceTest, DdtinfoDumpsBoards) {
  struct {
    std::vector<std::string> args;
    std::string out;
  } const cases[] = {
      {{"0x201a"}, Golden("Goke_R210")},
      {{"8218"}, Golden("Goke_R210")},
      {{"0X205F"}, Golden("Hi3516E_IMX307_1080P")},
      {{"0x2037", "0x2036"}, Golden("Goke_R431_AF") + Golden("Goke_R430_AF")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    sb::RunResult r = Ddtinfo(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// The tool reads the device files like the library does on a board, and
// answers the sensor query with --sensor (0 by default).
TEST_F(DeviceTest, DdtinfoNamesFollowSensorAndFiles) {
  struct {
    std::vector<std::string> args;
    const char* name;
  } const cases[] = {
      {{"0x201f"}, "VUK-R111"},
      {{"--sensor", "2", "0x201f"}, "VUK-R110"},
      {{"0x201f", "--sensor", "0x2"}, "VUK-R110"},
      {{"--sensor", "-5", "0x2035"}, "VUK-R411-AF"},
  };
  for (const auto& c : cases) {
    sb::RunResult r = Ddtinfo(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(std::string("BoardTypeName = ") + c.name + "\n"), std::string::npos)
        << r.out;
  }
  SetMobileLibs(false, true);
  EXPECT_NE(Ddtinfo({"0x201a"}).out.find("BoardTypeName = VUK-R210-S\n"), std::string::npos);
}

TEST_F(DeviceTest, DdtinfoListsTheTable) {
  sb::RunResult r = Ddtinfo({"--list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 31u);  // heading, 29 rows, Goke_R112
  EXPECT_EQ(lines[0].rfind("ROW  ID      MAIN    SUB      BUILDER", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1],
            "0    0x201a  0x4400  0x2000a  BuildDeviceDescriptionByID_Goke_R210             "
            "three-way VUK-R210");
  EXPECT_EQ(lines[2],
            "1    0x201f  0x400   0x2000a  BuildDeviceDescriptionByID_Goke_R110             "
            "sensor 2: three-way VUK-R110; other: three-way VUK-R111");
  EXPECT_EQ(lines[16].substr(0, 13), "15   0x2037  ");
  EXPECT_EQ(lines[17].substr(0, 13), "16   0x2036  ");
  EXPECT_EQ(lines[23],
            "22   0x2045  0x4400  0x2000a  BuildDeviceDescriptionByID_Goke_R212_T           "
            "three-way VUK-R212-T (bare VUK-R212)");
  EXPECT_EQ(lines[26],
            "25   0x2052  0xc00   0x2000a  BuildDeviceDescriptionByID_Hi3518EV2_S131        "
            "two-way VUK-S131");
  EXPECT_EQ(lines[28],
            "27   0x205e  0x4c00  0x20048  BuildDeviceDescriptionByID_Hi3516E_F22_1080P     "
            "fixed VUK-S511; no config override");
  EXPECT_EQ(lines[30],
            "-    -       0x400   0x2000a  BuildDeviceDescriptionByID_Goke_R112             "
            "three-way VUK-R112");
  // Every row's id and builder agree with the builders' own table.
  for (size_t i = 0; i + 1 < Builders().size(); ++i) {
    const Builder& b = Builders()[i];
    std::ostringstream id;
    id << "0x" << std::hex << b.nBoardID;
    EXPECT_NE(lines[i + 1].find(" " + id.str() + " "), std::string::npos) << lines[i + 1];
    EXPECT_NE(lines[i + 1].find(std::string("BuildDeviceDescriptionByID_") + b.pszName + " "),
              std::string::npos)
        << lines[i + 1];
  }
}

TEST_F(DeviceTest, DdtinfoHelp) {
  sb::RunResult r = Ddtinfo({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* text : {"Usage: ddtinfo [--sensor N] BOARDID...", "--list", "--sensor N",
                           "Default 0", "Exit status"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(Ddtinfo({"0x201a", "-h"}).out, r.out);
}

TEST_F(DeviceTest, DdtinfoErrors) {
  const char kSee[] = " (see ddtinfo --help)\n";
  struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } const cases[] = {
      {{}, 2, "", "ddtinfo: no board id given (see ddtinfo --help)\n"},
      {{"zz"}, 2, "", std::string("ddtinfo: board id is not a 32-bit number: 'zz'") + kSee},
      {{"0x"}, 2, "", std::string("ddtinfo: board id is not a 32-bit number: '0x'") + kSee},
      {{"201a"}, 2, "", std::string("ddtinfo: board id is not a 32-bit number: '201a'") + kSee},
      {{" 1"}, 2, "", std::string("ddtinfo: board id is not a 32-bit number: ' 1'") + kSee},
      {{"0x100000000"},
       2,
       "",
       std::string("ddtinfo: board id is not a 32-bit number: '0x100000000'") + kSee},
      {{"-1"}, 2, "", std::string("ddtinfo: unknown option '-1'") + kSee},
      {{"--bogus", "0x201a"}, 2, "", std::string("ddtinfo: unknown option '--bogus'") + kSee},
      {{"0x201a", "--sensor"},
       2,
       "",
       std::string("ddtinfo: missing sensor type after '--sensor'") + kSee},
      {{"--sensor", "two", "0x201a"},
       2,
       "",
       std::string("ddtinfo: sensor type is not an int: 'two'") + kSee},
      {{"--sensor", "4294967296", "0x201a"},
       2,
       "",
       std::string("ddtinfo: sensor type is not an int: '4294967296'") + kSee},
      {{"0x201a", "zz"},
       2,
       "",
       std::string("ddtinfo: board id is not a 32-bit number: 'zz'") + kSee},
      {{"0x2031"}, 1, "", "ddtinfo: no board has id 0x2031\n"},
      {{"0"}, 1, "", "ddtinfo: no board has id 0x0\n"},
      {{"0x2031", "0x201a"}, 1, Golden("Goke_R210"), "ddtinfo: no board has id 0x2031\n"},
  };
  for (const auto& c : cases) {
    std::string all;
    for (const std::string& a : c.args) all += "[" + a + "]";
    SCOPED_TRACE(all);
    sb::RunResult r = Ddtinfo(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// Output that cannot be written (a full disk) is an error, not a success;
// a run that prints nothing on standard output keeps its status.
TEST_F(DeviceTest, DdtinfoOutputNotWritten) {
  const char kFailed[] = "ddtinfo: cannot write standard output";
  struct {
    std::vector<std::string> args;
    int status;
    const char* err;  // the start of standard error
  } const cases[] = {
      {{"0x201a"}, 3, kFailed},
      {{"--list"}, 3, kFailed},
      {{"--help"}, 3, kFailed},
      {{"0x2031"}, 1, "ddtinfo: no board has id 0x2031\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    sb::RunResult r = sb::RunProgramWritingTo("/dev/full", DDTINFO_PATH, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
}

}  // namespace
