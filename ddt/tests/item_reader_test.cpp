// The INI item reader, seen through ChkCusInfo: "DeviceModel" of section
// "Device" in /custom/info/custominfo.ini.
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ddt_test_util.h"
#include "plexa/sandbox.h"

namespace {

using namespace ddt_test;

const char kNotFound[] = "Not Found Device or DeviceModel\n";

struct ReaderCase {
  const char* what;
  std::string file;     // content of custominfo.ini
  int result;           // of ChkCusInfo
  std::string name;     // what it copies (result 0)
  std::string printed;  // on standard output
};

// The output buffer starts full of '#': on success exactly the name and its
// NUL are written, on failure nothing.
void Check(const ReaderCase& c) {
  SCOPED_TRACE(c.what);
  WriteDeviceFile(kCustomInfo, c.file);
  char szBuf[64];
  memset(szBuf, '#', sizeof szBuf);
  int nResult = 99;
  std::string out = CaptureStdout([&] { nResult = ChkCusInfo(szBuf); });
  EXPECT_EQ(nResult, c.result);
  EXPECT_EQ(out, c.printed);
  std::string expected(sizeof szBuf, '#');
  if (c.result == 0) expected.replace(0, c.name.size() + 1, c.name + '\0');
  EXPECT_EQ(std::string(szBuf, sizeof szBuf), expected);
}

// body after enough empty lines to make the file nSize bytes long.
std::string Padded(size_t nSize, const std::string& body) {
  return std::string(nSize - body.size(), '\n') + body;
}

TEST_F(DeviceTest, ItemReaderCases) {
  const std::string k1023(1023, 'a');
  const ReaderCase cases[] = {
      {"plain", "[Device]\nDeviceModel=VUK-R210-T\n", 0, "VUK-R210-T\n", ""},
      {"nothing trimmed", "[Device]\nDeviceModel= A B \r\n", 0, " A B \r\n", ""},
      {"CRLF header", "[Device]\r\nDeviceModel=X\r\n", 0, "X\r\n", ""},
      {"no final line feed", "[Device]\nDeviceModel=X", 0, "X", ""},
      {"header with a comment", "[Device] ; the device\nDeviceModel=X\n", 0, "X\n", ""},
      {"after other sections", "[A]\nDeviceModel=no\n[Device]\nDeviceModel=X\n", 0, "X\n", ""},
      {"item in a longer key wins", "[Device]\nOldDeviceModel=X\nDeviceModel=Y\n", 0, "X\n", ""},
      {"item in a value wins", "[Device]\nName=DeviceModel\nDeviceModel=Y\n", 0, "DeviceModel\n",
       ""},
      {"line without '=' skipped", "[Device]\n; DeviceModel\nDeviceModel=X\n", 0, "X\n", ""},
      {"first '=' splits", "[Device]\nDeviceModel=a=b\n", 0, "a=b\n", ""},
      {"second section of the name", "[Device]\nA=1\n[Other]\nB=2\n[Device]\nDeviceModel=X\n", 0,
       "X\n", ""},
      {"long line read in pieces", "[Device]\n" + k1023 + "DeviceModel=X\n", 0, "X\n", ""},
      {"a piece starting with '[' ends the section", "[Device]\n" + k1023 + "[x]\nDeviceModel=X\n",
       -1, "", ""},
      {"empty value", "[Device]\nDeviceModel=\nDeviceModel=X\n", -1, "", ""},
      {"'=' last byte of the file", "[Device]\nDeviceModel=", -1, "", ""},
      {"item only in another section", "[Device]\nA=1\n[Other]\nDeviceModel=X\n", -1, "", ""},
      {"name only inside a line, no header", "DeviceModel=X\n", -1, "", ""},
      {"header indented", " [Device]\nDeviceModel=X\n", -1, "", ""},
      {"blanks inside the brackets", "[ Device ]\nDeviceModel=X\n", -1, "", ""},
      {"lower case header", "[device]\nDeviceModel=X\n", -1, "", ""},
      {"section name nowhere", "[Other]\nModel=X\n", -1, "", kNotFound},
      {"item name nowhere", "[Device]\nModel=X\n", -1, "", kNotFound},
      {"item name split by a line feed", "[Device]\nDevice\nModel=X\n", -1, "", kNotFound},
      {"empty file", "", -1, "", kNotFound},
      {"25 with the line feed", "[Device]\nDeviceModel=" + std::string(24, 'n') + "\n", 0,
       std::string(24, 'n') + "\n", ""},
      {"26 with the line feed", "[Device]\nDeviceModel=" + std::string(25, 'n') + "\n", -1, "", ""},
      {"25 without a line feed", "[Device]\nDeviceModel=" + std::string(25, 'n'), 0,
       std::string(25, 'n'), ""},
      {"longer than the lookup buffer", "[Device]\nDeviceModel=" + std::string(900, 'n') + "\n", -1,
       "", ""},
      // Small files and larger ones: the same answers either way.
      {"4095 bytes", Padded(4095, "[Device]\nDeviceModel=X\n"), 0, "X\n", ""},
      {"4096 bytes", Padded(4096, "[Device]\nDeviceModel=X\n"), 0, "X\n", ""},
      {"large, item in a longer key wins",
       Padded(9000, "[Device]\nOldDeviceModel=X\nDeviceModel=Y\n"), 0, "X\n", ""},
      {"large, a piece starting with '[' ends the section",
       Padded(9000, "[Device]\n" + k1023 + "[x]\nDeviceModel=X\n"), -1, "", ""},
      {"large, section name nowhere", Padded(9000, "[Other]\nModel=X\n"), -1, "", kNotFound},
      {"large, no final line feed", Padded(9000, "[Device]\nDeviceModel=X"), 0, "X", ""},
  };
  for (const ReaderCase& c : cases) Check(c);
}

TEST_F(DeviceTest, MissingFileIsQuiet) {
  char szBuf[32];
  memset(szBuf, '#', sizeof szBuf);
  int nResult = 99;
  EXPECT_EQ(CaptureStdout([&] { nResult = ChkCusInfo(szBuf); }), "");
  EXPECT_EQ(nResult, -1);
  EXPECT_EQ(std::string(szBuf, sizeof szBuf), std::string(sizeof szBuf, '#'));
}

// A file that exists but cannot be opened: -1 and no message either.
TEST_F(DeviceTest, UnreadableFileIsQuiet) {
  WriteDeviceFile(kCustomInfo, "[Device]\nDeviceModel=X\n");
  ASSERT_EQ(chmod(kCustomInfo, 0600), 0);
  int nStatus = plexa::sandbox::RunAsNobody([] {
    char szBuf[32] = "untouched";
    int nResult = 99;
    std::string out = CaptureStdout([&] { nResult = ChkCusInfo(szBuf); });
    return nResult == -1 && out.empty() && strcmp(szBuf, "untouched") == 0 ? 0 : 1;
  });
  EXPECT_EQ(nStatus, 0);
}

// What stands at the path of either file and is no file of the device's: a
// FIFO without a writer (a plain open would wait for ever), a link to
// /dev/zero (which never ends), a file larger than the reader's cap. Each
// counts as a missing file: board 0x201a gets its built-in name, nothing is
// printed. A file of exactly the cap is still read. The build runs in a
// child whose alarm turns a hang into a failure.
TEST_F(DeviceTest, HostileFilesCountAsMissing) {
  const size_t kCap = 1024 * 1024;  // documented in ddt.h
  const std::string kCustomer = "[Device]\nDeviceModel=CAM-1\n";
  const std::string kOverride = "[CGI]\nbSupportCGI=1\nDeviceModel=CFG\n";
  enum Kind { kFifo, kZero, kOverCap, kAtCap };
  const struct {
    const char* what;
    const char* path;
    Kind kind;
    const char* name;
  } cases[] = {
      {"FIFO as custominfo.ini", kCustomInfo, kFifo, "VUK-R210"},
      {"/dev/zero as custominfo.ini", kCustomInfo, kZero, "VUK-R210"},
      {"custominfo.ini over the cap", kCustomInfo, kOverCap, "VUK-R210"},
      {"custominfo.ini at the cap", kCustomInfo, kAtCap, "CAM-1\n"},
      {"FIFO as config.ini", kConfig, kFifo, "VUK-R210"},
      {"/dev/zero as config.ini", kConfig, kZero, "VUK-R210"},
      {"config.ini over the cap", kConfig, kOverCap, "VUK-R210"},
      {"config.ini at the cap", kConfig, kAtCap, "CFG\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDevice();
    const std::string body = c.path == kCustomInfo ? kCustomer : kOverride;
    const std::string dir = std::string(c.path).substr(0, std::string(c.path).rfind('/'));
    ASSERT_TRUE(plexa::sandbox::MakeDirs(dir));
    switch (c.kind) {
      case kFifo:
        ASSERT_EQ(mkfifo(c.path, 0600), 0);
        break;
      case kZero:
        ASSERT_EQ(symlink("/dev/zero", c.path), 0);
        break;
      case kOverCap:
        WriteDeviceFile(c.path, Padded(kCap + 1, body));
        break;
      case kAtCap:
        WriteDeviceFile(c.path, Padded(kCap, body));
        break;
    }
    int nStatus = plexa::sandbox::RunWithAlarm(60, [&] {
      tagDeviceDescription tDD = Filled(0);
      int nResult = 99;
      std::string out =
          CaptureStdout([&] { nResult = ORVIKS_DDT_GetDeviceDescriptionByID(&tDD, 0x201a); });
      if (nResult != 0) return 1;
      if (NameOf(tDD) != c.name) return 2;
      return out.empty() ? 0 : 3;
    });
    EXPECT_EQ(nStatus, 0)
        << "1: lookup failed, 2: other name, 3: printed, -1: hung until the alarm";
  }
}

}  // namespace
